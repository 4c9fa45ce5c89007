// "Clôture de caisse": choose a day, see its movements per payment method and those left apart,
// set the opening float, count each method, check every figure in a confirmation step, confirm.
// A closed day shows its close instead (flagged when a manager changed the day since), and a
// manager may reopen it with a reason. In training mode everything works on the training rows
// and the training closes, and says so.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { findByIdentifier, listAccounts } from '../access/accounts';
import { permissionsFor } from '../access/roles';
import { formatMontant } from '../domain/amounts';
import type { Structure } from '../domain/identity';
import { readWholeNumber } from '../domain/numbers';
import { toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { useBackHandler } from '../platform/backHandlers';
import { readRows } from '../store/source';
import { dayOf, dayText, localToday } from './days';
import { carriedFloat, CASH_MODE, MOVEMENT_CLOSED, closeFigures, closeOf, readCloses, type CashClose, type CloseFigures, type ModeCount } from './cashClose';
import { changedSinceClose, closeCashDay, countsOf, expectedByMode, MSG_FUTURE_DAY, reopenCashDay } from './cashCloseActions';
import { CAISSE } from './occupancy';
import { CashTable } from './TodayPanel';
import { CashCloseDocuments } from './CashCloseDocuments';
import { useTablesRead } from './useFrontDeskTables';
import { useHotelDay } from './useHotelDay';
import './frontdesk.css';

export interface CashCloseProps {
  devise: string;
  structure: Structure;
  canWrite: boolean;
  identifiant: string;
  /** The signed-in account's role; looked up from the accounts when not given. */
  role?: string;
  /** Training mode: the training rows and closes, never the hotel's books. */
  training?: boolean;
  version: unknown;
  now?: () => Date;
  onDataChanged(): void;
}

/** A test id part for a payment method ("MTN Mobile Money" → "mtn-mobile-money"). */
export const modeSlug = (mode: string): string =>
  mode
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-|-$/g, '');

const sens = (ecart: number): string => (ecart < 0 ? ' (manquant)' : ecart > 0 ? ' (excédent)' : '');

function useRole(given: string | undefined, identifiant: string): string {
  const [found, setFound] = useState('');
  useEffect(() => {
    if (given !== undefined) return;
    let live = true;
    listAccounts().then(
      (list) => live && setFound(String(findByIdentifier(list, identifiant)?.role ?? '')),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [given, identifiant]);
  return given ?? found;
}

export function CashCloseScreen(p: CashCloseProps) {
  const training = p.training === true;
  const [seq, setSeq] = useState(0);
  const state = useTablesRead([CAISSE], () => readRows(CAISSE, training), p.version, seq, training);
  // A day is "to come" by the calendar; the day offered is the hotel date, or the calendar day
  // when a day close has already moved the hotel date on to tomorrow.
  const today = localToday(p.now ? p.now() : new Date());
  const hotel = useHotelDay(p.now);
  const offered = Math.min(hotel.today, today);
  const [jour, setJour] = useState(() => dayText(offered));
  const [jourTyped, setJourTyped] = useState(false);
  useEffect(() => {
    if (hotel.ready && !jourTyped) setJour(dayText(offered));
  }, [hotel.ready, offered]);
  const [closes, setCloses] = useState<CashClose[] | null>(null);
  const [fondText, setFondText] = useState('');
  const [comptes, setComptes] = useState<Record<string, string>>({});
  const [checking, setChecking] = useState(false);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState(false);
  const role = useRole(p.role, p.identifiant);
  useEffect(() => {
    readCloses(training).then(setCloses, () => setCloses([]));
  }, [seq, p.version, training]);

  const day = dayOf(jour);
  const future = day !== null && day > today;
  const closed = day === null || !closes ? undefined : closeOf(closes, jour);
  const carried = useMemo(() => (day !== null && closes ? carriedFloat(closes, day) : null), [closes, day]);
  // The float offered is the previous close's count, until the user types another one.
  useEffect(() => {
    if (carried) setFondText(String(carried.fond));
  }, [carried?.fond, carried?.depuis, day]);
  useEffect(() => {
    setComptes({});
    setChecking(false);
  }, [day, training]);

  const fond = closed ? toNumber(closed.fond) : readWholeNumber(fondText);
  const figures = useMemo(
    () => (state.tables && day !== null && fond !== '' ? closeFigures(state.tables, day, fond, training) : null),
    [state.tables, day, fond, training],
  );
  const expected = figures ? expectedByMode(figures) : [];
  const typed: Record<string, number> = {};
  for (const e of expected) {
    const raw = comptes[e.mode] ?? (e.mode !== CASH_MODE && !figures?.lignes.some((l) => l.mode === e.mode) ? '0' : '');
    const n = readWholeNumber(raw);
    if (n !== '') typed[e.mode] = n;
  }
  const counts = figures ? countsOf(figures, typed) : [];
  const allCounted = figures !== null && counts.length === expected.length;
  const cashCount = counts.find((c) => c.mode === CASH_MODE);
  const changed = closed && state.tables ? changedSinceClose(closed, state.tables, training) : null;

  const run = async (work: () => Promise<string>) => {
    setBusy(true);
    try {
      setMessage(await work());
      setSeq((n) => n + 1);
      p.onDataChanged();
    } catch (e) {
      setMessage(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
      setChecking(false);
    }
  };

  const confirm = () =>
    run(async () => {
      if (day === null || fond === '') throw new Error(MSG_FUTURE_DAY);
      const c = await closeCashDay(day, typed, p.identifiant, { fond, training, now: p.now ? p.now() : new Date() });
      setComptes({});
      return `Caisse du ${c.jour} clôturée. Écart espèces : ${formatMontant(c.ecart, p.devise)}.`;
    });

  const reopen = (motif: string) =>
    run(async () => {
      const c = await reopenCashDay(dayOf(jour)!, role, p.identifiant, motif, { training });
      return `Caisse du ${c.jour} rouverte.`;
    });

  const mayReopen = p.canWrite && permissionsFor(role).canDelete;

  return (
    <section class="fd-close" data-testid="ecran-cloture-caisse">
      <h2 class="nv-screen-title">Clôture de caisse</h2>
      {training && (
        <p class="nv-message" data-testid="cloture-formation">
          Mode formation : cette clôture porte sur les mouvements fictifs et ne touche pas la caisse réelle.
        </p>
      )}
      {message && (
        <p class="nv-message" role="status" data-testid="message-cloture">
          {message}
        </p>
      )}
      {state.error && (
        <p class="fd-error" role="alert">
          {state.error}
        </p>
      )}
      <label class="fd-field">
        Jour de caisse (JJ/MM/AAAA)
        <input type="text" inputMode="numeric" value={jour} data-testid="cloture-jour" onInput={(e) => {
            setJourTyped(true);
            setJour((e.target as HTMLInputElement).value);
          }}
        />
      </label>
      {day === null && <p class="fd-error">Format attendu : JJ/MM/AAAA (ex. 20/11/2026).</p>}
      {future && (
        <p class="fd-error" data-testid="cloture-futur">
          {MSG_FUTURE_DAY}
        </p>
      )}
      {!closed && !future && day !== null && closes && (
        <label class="fd-field">
          Fond de caisse ({p.devise})
          <input type="text" inputMode="numeric" value={fondText} disabled={!p.canWrite} data-testid="cloture-fond" onInput={(e) => setFondText((e.target as HTMLInputElement).value)} />
          <span class="nv-muted" style={{ fontWeight: 'normal' }} data-testid="cloture-fond-origine">
            {carried?.depuis ? `Reporté des espèces comptées à la clôture du ${carried.depuis}.` : 'Aucune clôture précédente : fond à saisir.'}
          </span>
        </label>
      )}
      {!closed && fond === '' && <p class="fd-error">Fond de caisse : saisissez un montant.</p>}
      {figures && !future && (
        <>
          <div class="fd-list" style={{ marginTop: 0 }} role="region" aria-label="Mouvements du jour par mode de paiement" tabIndex={0}>
            <CashTable lignes={figures.lignes} total={figures.total} devise={p.devise} />
          </div>
          <p data-testid="cloture-attendu">
            Espèces attendues : <strong>{formatMontant(figures.especesAttendues, p.devise)}</strong>
          </p>
          <p class="nv-muted" data-testid="cloture-calcul">
            Fond de caisse {formatMontant(figures.fond, p.devise)} + entrées espèces {formatMontant(figures.especesEntrees, p.devise)} − sorties espèces{' '}
            {formatMontant(figures.especesSorties, p.devise)}
          </p>
          <PendingList rows={figures.aPart} devise={p.devise} />
        </>
      )}
      {closed ? (
        <>
          <ClosedLine closed={closed} devise={p.devise} />
          {changed && (
            <p class="fd-ecart fd-ecart-non-nul" data-testid="cloture-modifiee">
              Caisse modifiée après clôture : espèces attendues maintenant {formatMontant(changed.especesAttendues, p.devise)} (clôturée sur{' '}
              {formatMontant(closed.especesAttendues, p.devise)}), écart {formatMontant(changed.ecart, p.devise)}
              {sens(changed.ecart)}.
            </p>
          )}
          {mayReopen && <ReopenForm busy={busy} onReopen={(m) => void reopen(m)} />}
        </>
      ) : (
        figures &&
        !future &&
        p.canWrite && (
          <>
            <CountTable expected={expected} counts={counts} comptes={comptes} figures={figures} devise={p.devise} onCompte={(mode, text) => setComptes((c) => ({ ...c, [mode]: text }))} />
            {cashCount && (
              <p class={cashCount.ecart === 0 ? 'fd-ecart' : 'fd-ecart fd-ecart-non-nul'} data-testid="cloture-ecart">
                Écart : <strong>{formatMontant(cashCount.ecart, p.devise)}</strong>
                {sens(cashCount.ecart)}
              </p>
            )}
            <button type="button" class="nv-btn nv-primary" disabled={busy || !allCounted} data-testid="btn-verifier-cloture" onClick={() => setChecking(true)}>
              Vérifier avant de clôturer
            </button>
          </>
        )
      )}
      {checking && figures && day !== null && (
        <ConfirmDialog jour={dayText(day)} figures={figures} counts={counts} devise={p.devise} busy={busy} onBack={() => setChecking(false)} onConfirm={() => void confirm()} />
      )}
      {figures && !future && (
        <button type="button" class="nv-btn" style={{ alignSelf: 'flex-start' }} data-testid="btn-apercu-cloture" onClick={() => setPreview(true)}>
          Aperçu A4 de la clôture
        </button>
      )}
      {preview && figures && day !== null && (
        <CashCloseDocuments
          jour={dayText(day)}
          figures={figures}
          cloture={closed}
          especesComptees={cashCount?.compte}
          comptes={typed}
          structure={{ ...p.structure, devise: p.devise || p.structure.devise }}
          training={training}
          message={message}
          setMessage={setMessage}
          onClose={() => setPreview(false)}
        />
      )}
    </section>
  );
}

/** Movements "En attente" or "À vérifier": shown, counted nowhere, left as they are. */
function PendingList({ rows, devise }: { rows: readonly ModuleRecord[]; devise: string }) {
  if (rows.length === 0) return null;
  return (
    <div class="fd-list" data-testid="cloture-a-part" role="region" aria-label="Mouvements hors totaux" tabIndex={0}>
      <h3 style={{ margin: '0 0 6px', fontSize: '16px' }}>Hors totaux : en attente ou à vérifier ({rows.length})</h3>
      <table class="fd-table">
        <thead>
          <tr>
            <th scope="col">Réf.</th>
            <th scope="col">Libellé</th>
            <th scope="col">Mode paiement</th>
            <th scope="col" class="fd-num">
              Montant
            </th>
            <th scope="col">Statut</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id}>
              <td>{String(r.reference_mvt ?? '')}</td>
              <td>{String(r.designation ?? '')}</td>
              <td>{String(r.mode_paiement ?? '')}</td>
              <td class="fd-num">{formatMontant(r.montant_mvt, devise)}</td>
              <td>{String(r.statut ?? '')}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p class="nv-muted">Ces mouvements ne comptent pas dans les espèces attendues et gardent leur statut à la clôture.</p>
    </div>
  );
}

interface CountTableProps {
  expected: readonly { mode: string; attendu: number }[];
  counts: readonly ModeCount[];
  comptes: Readonly<Record<string, string>>;
  figures: CloseFigures;
  devise: string;
  onCompte(mode: string, text: string): void;
}

/** One line per payment method: what it should hold, what was counted, the difference. */
function CountTable(p: CountTableProps) {
  return (
    <div class="fd-list" style={{ marginTop: 0 }}>
      <table class="fd-table" data-testid="cloture-comptages">
        <caption style={{ textAlign: 'left', fontWeight: 600, padding: '4px 0' }}>Comptage par mode de paiement</caption>
        <thead>
          <tr>
            <th scope="col">Mode paiement</th>
            <th scope="col" class="fd-num">
              Attendu
            </th>
            <th scope="col">Compté ({p.devise})</th>
            <th scope="col" class="fd-num">
              Écart
            </th>
          </tr>
        </thead>
        <tbody>
          {p.expected.map((e) => {
            const cash = e.mode === CASH_MODE;
            const moved = p.figures.lignes.some((l) => l.mode === e.mode);
            const value = p.comptes[e.mode] ?? (!cash && !moved ? '0' : '');
            const c = p.counts.find((x) => x.mode === e.mode);
            return (
              <tr key={e.mode}>
                <th scope="row">{e.mode}</th>
                <td class="fd-num">{formatMontant(e.attendu, p.devise)}</td>
                <td>
                  <input
                    type="text"
                    inputMode="numeric"
                    value={value}
                    aria-label={cash ? `Espèces comptées (${p.devise})` : `${e.mode} compté (${p.devise})`}
                    data-testid={cash ? 'cloture-compte' : `cloture-compte-${modeSlug(e.mode)}`}
                    style={{ boxSizing: 'border-box', height: '40px', width: '100%', minWidth: '84px', maxWidth: '160px', font: 'inherit', padding: '0 8px' }}
                    onInput={(ev) => p.onCompte(e.mode, (ev.target as HTMLInputElement).value)}
                  />
                </td>
                <td class="fd-num" data-testid={`cloture-ecart-${modeSlug(e.mode)}`}>
                  {c ? `${formatMontant(c.ecart, p.devise)}${sens(c.ecart)}` : '—'}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

interface ConfirmDialogProps {
  jour: string;
  figures: CloseFigures;
  counts: readonly ModeCount[];
  devise: string;
  busy: boolean;
  onBack(): void;
  onConfirm(): void;
}

/** Every figure of the close, once more, before anything is written. */
function ConfirmDialog(p: ConfirmDialogProps) {
  useBackHandler(() => (p.onBack(), true));
  const money = (n: number) => formatMontant(n, p.devise);
  const f = p.figures;
  const aPartSum = f.aPart.reduce((s, r) => s + toNumber(r.montant_mvt), 0);
  const toClose = f.mouvements.filter((r) => String(r.statut ?? '') !== MOVEMENT_CLOSED).length;
  return (
    <div class="nv-modal-back">
      <div class="nv-modal" style={{ width: 'min(620px, 100%)' }} role="dialog" aria-modal="true" aria-labelledby="fd-verif-titre" data-testid="dialogue-verification-cloture">
        <h2 id="fd-verif-titre">Vérifier la clôture du {p.jour}</h2>
        <table class="fd-table" data-testid="verification-especes">
          <tbody>
            <tr>
              <th scope="row">Fond de caisse</th>
              <td class="fd-num">{money(f.fond)}</td>
            </tr>
            <tr>
              <th scope="row">Entrées espèces</th>
              <td class="fd-num">{money(f.especesEntrees)}</td>
            </tr>
            <tr>
              <th scope="row">Sorties espèces</th>
              <td class="fd-num">{money(f.especesSorties)}</td>
            </tr>
            <tr class="fd-total">
              <th scope="row">Espèces attendues</th>
              <td class="fd-num">{money(f.especesAttendues)}</td>
            </tr>
          </tbody>
        </table>
        <table class="fd-table" style={{ marginTop: '12px' }} data-testid="verification-comptages">
          <thead>
            <tr>
              <th scope="col">Mode paiement</th>
              <th scope="col" class="fd-num">
                Attendu
              </th>
              <th scope="col" class="fd-num">
                Compté
              </th>
              <th scope="col" class="fd-num">
                Écart
              </th>
            </tr>
          </thead>
          <tbody>
            {p.counts.map((c) => (
              <tr key={c.mode}>
                <th scope="row">{c.mode}</th>
                <td class="fd-num">{money(c.attendu)}</td>
                <td class="fd-num">{money(c.compte)}</td>
                <td class="fd-num">
                  {money(c.ecart)}
                  {sens(c.ecart)}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <p style={{ marginTop: '12px' }} data-testid="verification-mouvements">
          {toClose} mouvement(s) validé(s) passeront « Clôturé ».
          {f.aPart.length > 0 && ` ${f.aPart.length} mouvement(s) en attente ou à vérifier (${money(aPartSum)}) restent hors totaux et gardent leur statut.`}
        </p>
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" onClick={p.onBack} disabled={p.busy} data-testid="btn-corriger-cloture">
            Corriger
          </button>
          <button type="button" class="nv-btn nv-primary" onClick={p.onConfirm} disabled={p.busy} data-testid="btn-confirmer-cloture">
            Confirmer la clôture
          </button>
        </div>
      </div>
    </div>
  );
}

/** A closed day: when, by whom, the float, the cash counted and the difference. */
function ClosedLine({ closed, devise }: { closed: CashClose; devise: string }) {
  return (
    <p class="fd-closed" data-testid="cloture-faite">
      Caisse clôturée le {new Date(closed.le).toLocaleString('fr-FR')} par {closed.par} : fond de caisse {formatMontant(closed.fond ?? 0, devise)}, espèces comptées{' '}
      {formatMontant(closed.especesComptees, devise)}, écart {formatMontant(closed.ecart, devise)}.
    </p>
  );
}

/** A manager's reopening: a reason first, then the confirmation. */
function ReopenForm({ busy, onReopen }: { busy: boolean; onReopen(motif: string): void }) {
  const [open, setOpen] = useState(false);
  const [motif, setMotif] = useState('');
  if (!open) {
    return (
      <button type="button" class="nv-btn" style={{ alignSelf: 'flex-start' }} data-testid="btn-rouvrir-caisse" onClick={() => setOpen(true)}>
        Rouvrir la caisse
      </button>
    );
  }
  return (
    <div class="fd-field">
      <label class="fd-field">
        Motif de la réouverture
        <input type="text" value={motif} data-testid="cloture-motif" style={{ maxWidth: '100%' }} onInput={(e) => setMotif((e.target as HTMLInputElement).value)} />
      </label>
      <div class="nv-row">
        <button type="button" class="nv-btn" onClick={() => setOpen(false)}>
          Annuler
        </button>
        <button type="button" class="nv-btn nv-danger" disabled={busy || motif.trim() === ''} data-testid="btn-confirmer-reouverture" onClick={() => onReopen(motif)}>
          Confirmer la réouverture
        </button>
      </div>
    </div>
  );
}

