// "Compte du client": the folio of one stay in a modal sheet, kept up to date as the tables
// change. From it the desk takes a payment ("Encaisser"), adds an extra, links movements saved
// before links existed, and prints the bill. Opened by "Départ" it comes first: with a balance the
// desk takes the payment or leaves it as "Solde dû" with a reason, then the departure goes on.
import { useMemo, useState } from 'preact/hooks';
import { formatMontant } from '../../domain/amounts';
import { MODES_PAIEMENT } from '../../domain/modules/shared';
import { todayText } from '../../domain/records';
import type { ModuleRecord } from '../../domain/types';
import type { BillInput } from '../../documents/bill';
import { useBackHandler } from '../../platform/backHandlers';
import { lazyView } from '../../platform/lazyView';
import { billNumber, readRows } from '../../store/source';
import { readStructure } from '../../store/identity';
import { CAISSE, SEJOURS } from '../occupancy';
import { useTablesRead } from '../useFrontDeskTables';
import { folioOf, linkCandidates, type Folio } from './folio';
import './folio.css';
import { addExtra, leaveBalanceDue, linkMovement, takePayment, type FolioActor } from './folioActions';

const BillPreview = lazyView(() => import('./BillPreview').then((m) => m.BillPreview));

export interface FolioDialogProps {
  stay: ModuleRecord;
  identifiant: string;
  role?: string;
  training: boolean;
  devise: string;
  today: number;
  /** Opened by "Départ": the footer settles the balance and goes on with the departure. */
  onDepart?(): void;
  onClose(): void;
}

const TABLES = [SEJOURS, CAISSE];
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());
const amountOf = (v: string): number => Number(v.replace(/\s/g, '').replace(',', '.'));

async function readStayAndCash() {
  const [sejours, caisse] = await Promise.all([readRows(SEJOURS), readRows(CAISSE)]);
  return { sejours, caisse };
}

export function FolioDialog(p: FolioDialogProps) {
  useBackHandler(() => (p.onClose(), true));
  const state = useTablesRead(TABLES, readStayAndCash);
  const stay = state.tables?.sejours.find((r) => r.id === p.stay.id) ?? p.stay;
  const caisse = state.tables?.caisse ?? [];
  const folio = useMemo(() => folioOf(stay, caisse, { training: p.training, today: p.onDepart ? p.today : undefined }), [stay, caisse, p.training, p.today, p.onDepart]);
  const candidates = useMemo(() => linkCandidates(stay, caisse, p.training), [stay, caisse, p.training]);
  const actor: FolioActor = { user: p.identifiant, role: p.role ?? 'operateur', training: p.training };
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [bill, setBill] = useState<BillInput | null>(null);
  const money = (n: number) => formatMontant(n, p.devise);

  const run = async (action: () => Promise<string>) => {
    setBusy(true);
    try {
      setMessage(await action());
    } catch (e) {
      setMessage(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const openBill = () =>
    run(async () => {
      const [{ numero, record }, structure] = await Promise.all([billNumber(SEJOURS, stay.id, { user: p.identifiant, training: p.training }), readStructure()]);
      setBill(billInput(record, folio, numero, structure, p.training));
      return '';
    });

  return (
    <div class="nv-modal-back">
      <div class="nv-modal fd-folio" role="dialog" aria-modal="true" aria-labelledby="folio-titre" data-testid="dialogue-folio">
        <div class="nv-modal-bar">
          <h2 id="folio-titre" class="nv-modal-title">
            Compte du client
          </h2>
          <span class={`nv-badge ${folio.solde_regle ? 'fd-folio-paid' : 'fd-folio-due'}`} data-testid="folio-etat">
            {folio.solde_regle ? 'Soldé' : 'Solde dû'}
          </span>
        </div>
        <p class="nv-muted" data-testid="folio-client">
          {text(stay.client_nom)} — chambre {text(stay.numero_chambre)} — du {text(stay.date_arrivee)} au {text(stay.date_depart)}
        </p>
        <table class="fd-table" data-testid="folio-lignes">
          <thead>
            <tr>
              <th scope="col">Date</th>
              <th scope="col">Désignation</th>
              <th scope="col" class="fd-num">Montant</th>
            </tr>
          </thead>
          <tbody>
            {folio.lignes.map((l, i) => (
              <tr key={l.id ?? `n${i}`}>
                <td>{l.date}</td>
                <td>
                  {l.kind === 'nuitees' ? `${l.libelle} (${l.quantite} × ${money(l.prixUnitaire)})` : l.libelle}
                  {l.aRegler && <span class="nv-muted"> · à régler</span>}
                </td>
                <td class="fd-num">{money(l.montant)}</td>
              </tr>
            ))}
            <tr class="fd-total">
              <th scope="row" colSpan={2}>Total dû</th>
              <td class="fd-num" data-testid="folio-total">{money(folio.totalDu)}</td>
            </tr>
          </tbody>
        </table>
        <table class="fd-table" data-testid="folio-paiements">
          <thead>
            <tr>
              <th scope="col">Date</th>
              <th scope="col">Paiement</th>
              <th scope="col">Mode</th>
              <th scope="col" class="fd-num">Montant</th>
            </tr>
          </thead>
          <tbody>
            {folio.paiements.map((x, i) => (
              <tr key={x.id ?? `a${i}`}>
                <td>{x.date}</td>
                <td>{x.libelle}</td>
                <td>{x.mode}</td>
                <td class="fd-num">{money(x.montant)}</td>
              </tr>
            ))}
            <tr class="fd-total">
              <th scope="row" colSpan={3}>Total payé</th>
              <td class="fd-num">{money(folio.totalPaye)}</td>
            </tr>
            <tr class="fd-total">
              <th scope="row" colSpan={3}>{folio.solde > 0 ? 'Solde dû' : 'Solde'}</th>
              <td class="fd-num" data-testid="folio-solde">
                <strong>{money(Math.max(0, folio.solde))}</strong>
              </td>
            </tr>
          </tbody>
        </table>
        {text(stay.motif_solde_du) && <p class="fd-warning">Solde laissé dû : {text(stay.motif_solde_du)}</p>}
        {candidates.length > 0 && (
          <div data-testid="folio-a-rattacher">
            <h3>Mouvements de la chambre à rattacher</h3>
            {candidates.map((m) => (
              <div class="fd-actions" key={m.id}>
                <span>
                  {text(m.date_mvt)} · {text(m.type_mouvement)} · {text(m.designation)} · {money(Number(m.montant_mvt) || 0)}
                </span>
                <button type="button" class="nv-btn nv-small" disabled={busy} onClick={() => void run(async () => (await linkMovement(stay, m, actor), 'Mouvement rattaché au séjour.'))}>
                  Rattacher
                </button>
              </div>
            ))}
          </div>
        )}
        <PaymentForm balance={folio.solde} busy={busy} onPay={(montant, mode) => run(async () => {
          await takePayment(stay, montant, mode, actor, p.today);
          return `Encaissement de ${money(montant)} par ${mode} enregistré.`;
        })} />
        <ExtraForm busy={busy} onAdd={(extra) => run(async () => {
          await addExtra(stay, extra, actor, p.today);
          return `Extra « ${extra.designation.trim()} » ajouté${extra.payeMaintenant ? ` (payé par ${extra.mode})` : ' au compte de la chambre'}.`;
        })} />
        {message && (
          <p class="nv-message" role="status" data-testid="folio-message">
            {message}
          </p>
        )}
        {p.onDepart && <DepartureFooter folio={folio} busy={busy} money={money} onDepart={p.onDepart} onLeaveDue={(motif) => run(async () => {
          await leaveBalanceDue(stay, motif, actor, p.today);
          p.onDepart?.();
          return '';
        })} />}
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" data-testid="btn-folio-facture" disabled={busy} onClick={() => void openBill()}>
            {folio.solde_regle ? 'Reçu' : 'Facture'}
          </button>
          <button type="button" class="nv-btn" data-testid="btn-folio-fermer" onClick={p.onClose}>
            Fermer
          </button>
        </div>
      </div>
      {bill && <BillPreview input={bill} onClose={() => setBill(null)} />}
    </div>
  );
}

function billInput(stay: ModuleRecord, folio: Folio, numero: number, structure: BillInput['structure'], training: boolean): BillInput {
  return {
    structure,
    numero,
    dateDocument: todayText(),
    client: { nom: text(stay.client_nom), piece: text(stay.piece_identite), telephone: text(stay.telephone) },
    chambre: text(stay.numero_chambre),
    arrivee: text(stay.date_arrivee),
    depart: text(stay.date_depart),
    fiche: text(stay.numero_fiche),
    lignes: folio.lignes.map((l) => ({ date: l.date, libelle: l.libelle, quantite: l.quantite, prixUnitaire: l.prixUnitaire, montant: l.montant })),
    paiements: folio.paiements.map((x) => ({ date: x.date, mode: x.mode, libelle: x.libelle, montant: x.montant })),
    training,
  };
}

function PaymentForm(p: { balance: number; busy: boolean; onPay(montant: number, mode: string): void }) {
  const [amount, setAmount] = useState('');
  const [mode, setMode] = useState<string>(MODES_PAIEMENT[0]);
  const shown = amount === '' && p.balance > 0 ? String(p.balance) : amount;
  return (
    <form
      class="fd-actions"
      data-testid="folio-encaisser"
      onSubmit={(e) => {
        e.preventDefault();
        p.onPay(amountOf(shown), mode);
        setAmount('');
      }}
    >
      <label>
        Montant
        <input type="text" inputMode="numeric" data-testid="folio-montant" value={shown} onInput={(e) => setAmount(e.currentTarget.value)} />
      </label>
      <label>
        Mode paiement
        <select data-testid="folio-mode" value={mode} onChange={(e) => setMode(e.currentTarget.value)}>
          {MODES_PAIEMENT.map((m) => (
            <option key={m}>{m}</option>
          ))}
        </select>
      </label>
      <button type="submit" class="nv-btn nv-primary" data-testid="btn-encaisser" disabled={p.busy}>
        Encaisser
      </button>
    </form>
  );
}

function ExtraForm(p: { busy: boolean; onAdd(extra: { designation: string; montant: number; payeMaintenant: boolean; mode: string }): void }) {
  const [designation, setDesignation] = useState('');
  const [amount, setAmount] = useState('');
  const [now, setNow] = useState(false);
  const [mode, setMode] = useState<string>(MODES_PAIEMENT[0]);
  return (
    <form
      class="fd-actions"
      data-testid="folio-extra"
      onSubmit={(e) => {
        e.preventDefault();
        p.onAdd({ designation, montant: amountOf(amount), payeMaintenant: now, mode });
        setDesignation('');
        setAmount('');
      }}
    >
      <label>
        Extra
        <input type="text" data-testid="extra-libelle" value={designation} onInput={(e) => setDesignation(e.currentTarget.value)} />
      </label>
      <label>
        Montant
        <input type="text" inputMode="numeric" data-testid="extra-montant" value={amount} onInput={(e) => setAmount(e.currentTarget.value)} />
      </label>
      <label>
        <input type="checkbox" data-testid="extra-paye" checked={now} onChange={(e) => setNow(e.currentTarget.checked)} /> Payé maintenant
      </label>
      {now && (
        <select aria-label="Mode paiement de l'extra" value={mode} onChange={(e) => setMode(e.currentTarget.value)}>
          {MODES_PAIEMENT.map((m) => (
            <option key={m}>{m}</option>
          ))}
        </select>
      )}
      <button type="submit" class="nv-btn" data-testid="btn-ajouter-extra" disabled={p.busy}>
        Ajouter un extra
      </button>
    </form>
  );
}

function DepartureFooter(p: { folio: Folio; busy: boolean; money(n: number): string; onDepart(): void; onLeaveDue(motif: string): void }) {
  const [motif, setMotif] = useState('');
  if (p.folio.solde_regle) {
    return (
      <div class="nv-modal-actions">
        <button type="button" class="nv-btn nv-primary" data-testid="btn-folio-depart" disabled={p.busy} onClick={p.onDepart}>
          Confirmer le départ
        </button>
      </div>
    );
  }
  return (
    <div class="fd-actions" data-testid="folio-solde-du">
      <label>
        Motif du solde dû
        <input type="text" data-testid="folio-motif" value={motif} onInput={(e) => setMotif(e.currentTarget.value)} />
      </label>
      <button type="button" class="nv-btn nv-danger" data-testid="btn-folio-laisser-du" disabled={p.busy} onClick={() => p.onLeaveDue(motif)}>
        Départ avec solde dû ({p.money(p.folio.solde)})
      </button>
    </div>
  );
}
