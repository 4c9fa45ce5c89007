// The front desk's actions, on a record sheet and on the dashboard's lists: "Transformer en
// séjour" (asking for today's date when the guest comes on another day) and "Non présentée" on a
// reservation, "Départ" on a stay (showing what an early departure changes), "Marquer la chambre
// libre" on a housekeeping record of a room to clean that no guest holds.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { formatMontant } from '../domain/amounts';
import { toNumber } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { useBackHandler } from '../platform/backHandlers';
import { dayOf, dayText, type DayNumber } from './days';
import {
  arrivesOnAnotherDay,
  departStay,
  departureChange,
  findRoom,
  HOUSEKEEPING_READY,
  markNoShow,
  markRoomFree,
  noteConversion,
  ROOM_READY,
  ROOM_TO_CLEAN,
  roomFreeRefusal,
  stayFromReservation,
  stayTerms,
  type DepartureChange,
  type StayTerms,
} from './guestFlow';
import { CHAMBRES, isActive, RESERVATIONS, SEJOURS, STAY_CLOSED } from './occupancy';
import { useHotelDay } from './useHotelDay';
import { useTablesRead } from './useFrontDeskTables';
import { readRows } from '../store/source';
import { lazyView } from '../platform/lazyView';

const FolioDialog = lazyView(() => import('./folio/FolioDialog').then((m) => m.FolioDialog));

async function folioBalanceAtDeparture(stay: ModuleRecord, ctx: FlowContext): Promise<number> {
  const [sejours, caisse] = await Promise.all([readRows(SEJOURS), readRows('caisse_reception')]);
  const current = sejours.find((r) => r.id === stay.id) ?? stay;
  // Loaded with the first departure, not with the start-up screens.
  const { folioOf } = await import('./folio/folio');
  return folioOf(current, caisse, { training: ctx.training, today: ctx.today }).solde;
}

export interface GuestFlowProps {
  def: ModuleDefinition;
  record: ModuleRecord;
  canWrite: boolean;
  identifiant: string;
  role?: string;
  training: boolean;
  devise: string;
  now?: () => Date;
  onMessage(text: string): void;
  /** Records were written: reload. */
  onChanged(): void;
  /** Open a new stay form with these values; saving it honours the reservation. */
  onTransform(values: Record<string, unknown>, reservationId: string): void;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

/** Said when a phone keeps the change for the Wi-Fi: done here, not yet on the principal device. */
export const MSG_WAITING = " En attente de synchronisation avec l'ordinateur principal.";
const waiting = (queued: boolean) => (queued ? MSG_WAITING : '');

/** What the actions share: who acts, in which mode, and where the outcome is said. */
export interface FlowContext {
  identifiant: string;
  /** The account's role: whether a closed cash day still takes a payment. */
  role?: string;
  training: boolean;
  devise: string;
  today: DayNumber;
  onMessage(text: string): void;
  onChanged(): void;
}

function useRun(ctx: FlowContext) {
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<string>) => {
    setBusy(true);
    try {
      ctx.onMessage(await action());
      ctx.onChanged();
    } catch (e) {
      ctx.onMessage(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return { busy, run };
}

const HOUSEKEEPING_TABLES = [CHAMBRES, SEJOURS];
async function readRoomsAndStays() {
  const [chambres, sejours] = await Promise.all([readRows(CHAMBRES), readRows(SEJOURS)]);
  return { chambres, sejours };
}

export function GuestFlowActions(p: GuestFlowProps) {
  const { today } = useHotelDay(p.now);
  const housekeeping = useTablesRead(HOUSEKEEPING_TABLES, readRoomsAndStays);
  const ctx: FlowContext = { identifiant: p.identifiant, role: p.role, training: p.training, devise: p.devise, today, onMessage: p.onMessage, onChanged: p.onChanged };
  const { busy, run } = useRun(ctx);
  if (!p.canWrite) return null;
  const statut = text(p.record.statut);

  if (p.def.table === RESERVATIONS && isActive({ kind: 'reservation', statut })) {
    const arrival = dayOf(p.record.date_arrivee);
    return (
      <>
        <TransformButton resa={p.record} ctx={ctx} onTransform={p.onTransform} />
        {arrival !== null && arrival < today && <NoShowButton resa={p.record} ctx={ctx} />}
      </>
    );
  }
  if (p.def.table === SEJOURS) {
    return (
      <>
        <FolioButton stay={p.record} ctx={ctx} />
        {statut !== STAY_CLOSED && <DepartureButton stay={p.record} ctx={ctx} />}
      </>
    );
  }
  if (p.def.table === 'menage_chambres' && statut === HOUSEKEEPING_READY && housekeeping.tables) {
    const numero = text(p.record.numero_chambre);
    const room = findRoom(housekeeping.tables.chambres, numero, p.training);
    if (roomFreeRefusal(room, housekeeping.tables.sejours, today, p.training) !== null) return null;
    return (
      <button
        type="button"
        class="nv-btn nv-primary"
        data-testid="btn-chambre-libre"
        disabled={busy}
        onClick={() =>
          void run(async () => {
            const w = await markRoomFree(numero, p.identifiant, p.training, today);
            return w ? `Chambre ${numero} marquée « ${ROOM_READY} ».${waiting(w.queued)}` : `Aucune chambre ${numero} dans Chambres et tarifs.`;
          })
        }
      >
        Marquer la chambre libre
      </button>
    );
  }
  return null;
}

// ---- "Transformer en séjour" ------------------------------------------------------------------

export function TransformButton(props: { resa: ModuleRecord; ctx: FlowContext; onTransform(values: Record<string, unknown>, reservationId: string): void; label?: string }) {
  const [asking, setAsking] = useState(false);
  const { resa, ctx } = props;
  const go = (arrival?: DayNumber) => {
    setAsking(false);
    noteConversion(resa);
    props.onTransform(stayFromReservation(resa, arrival), resa.id);
  };
  return (
    <>
      <button
        type="button"
        class="nv-btn nv-primary"
        data-testid="btn-transformer-sejour"
        aria-label={props.label}
        onClick={() => (arrivesOnAnotherDay(resa, ctx.today) ? setAsking(true) : go())}
      >
        Transformer en séjour
      </button>
      {asking && <ArrivalDayDialog resa={resa} ctx={ctx} onToday={() => go(ctx.today)} onPlanned={() => go()} onCancel={() => setAsking(false)} />}
    </>
  );
}

function termsLine(t: StayTerms, devise: string): string {
  const nights = `${t.quantite} nuit${t.quantite > 1 ? 's' : ''}`;
  return `du ${t.date_arrivee} au ${t.date_depart}, ${nights}${t.total === null ? '' : `, ${formatMontant(t.total, devise)}`}`;
}

function ArrivalDayDialog(props: { resa: ModuleRecord; ctx: FlowContext; onToday(): void; onPlanned(): void; onCancel(): void }) {
  useBackHandler(() => (props.onCancel(), true));
  const { resa, ctx } = props;
  const planned = stayTerms(resa);
  const todays = stayTerms(resa, ctx.today);
  return (
    <div class="nv-modal-back">
      <div class="nv-modal" role="dialog" aria-modal="true" aria-labelledby="fd-arrivee-titre" data-testid="dialogue-date-arrivee">
        <h2 id="fd-arrivee-titre">Arrivée un autre jour</h2>
        <p>
          La réservation {text(resa.reference_resa)} prévoit l'arrivée le <strong>{text(resa.date_arrivee)}</strong>. Le client arrive-t-il aujourd'hui,
          le <strong>{dayText(ctx.today)}</strong> ?
        </p>
        <ul class="fd-change">
          <li data-testid="arrivee-aujourdhui">Arrivée aujourd'hui : {termsLine(todays, ctx.devise)}</li>
          <li data-testid="arrivee-prevue">Dates prévues : {termsLine(planned, ctx.devise)}</li>
        </ul>
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" onClick={props.onCancel}>
            Annuler
          </button>
          <button type="button" class="nv-btn" data-testid="btn-garder-dates" onClick={props.onPlanned}>
            Garder les dates prévues
          </button>
          <button type="button" class="nv-btn nv-primary" data-testid="btn-arrivee-aujourdhui" onClick={props.onToday}>
            Arrivée aujourd'hui
          </button>
        </div>
      </div>
    </div>
  );
}

// ---- "Non présentée" ---------------------------------------------------------------------------

export function NoShowButton(props: { resa: ModuleRecord; ctx: FlowContext; label?: string }) {
  const { resa, ctx } = props;
  const { busy, run } = useRun(ctx);
  const [asking, setAsking] = useState(false);
  const deposit = formatMontant(toNumber(resa.montant_verse), ctx.devise);
  const room = text(resa.numero_chambre);
  const confirm = () =>
    run(async () => {
      setAsking(false);
      const w = await markNoShow(resa, ctx.identifiant, ctx.training);
      return `Réservation ${text(resa.reference_resa)} « Non présentée » : arrhes conservées ${deposit}${room ? `, chambre ${room} libérée` : ''}.${waiting(w.queued)}`;
    });
  return (
    <>
      <button type="button" class="nv-btn" data-testid="btn-non-presentee" aria-label={props.label} disabled={busy} onClick={() => setAsking(true)}>
        Non présentée
      </button>
      {asking && (
        <Confirm
          title="Client non présenté"
          testid="dialogue-non-presentee"
          busy={busy}
          confirm="Marquer « Non présentée »"
          onCancel={() => setAsking(false)}
          onConfirm={() => void confirm()}
        >
          <p>
            Le client de la réservation {text(resa.reference_resa)} ({text(resa.client_nom)}), attendu le {text(resa.date_arrivee)}, n'est pas venu.
          </p>
          <p data-testid="arrhes-conservees">
            Arrhes conservées : <strong>{deposit}</strong>
            {room ? ` — la chambre ${room} est libérée.` : '.'}
          </p>
        </Confirm>
      )}
    </>
  );
}

// ---- "Compte du client" ------------------------------------------------------------------------

/** What the guest's account is opened with, from whichever button opens it. */
function folioOf(stay: ModuleRecord, ctx: FlowContext) {
  return { stay, identifiant: ctx.identifiant, role: ctx.role, training: ctx.training, devise: ctx.devise, today: ctx.today };
}

export function FolioButton(props: { stay: ModuleRecord; ctx: FlowContext; label?: string }) {
  const { stay, ctx } = props;
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" class="nv-btn" data-testid="btn-compte-client" aria-label={props.label} onClick={() => setOpen(true)}>
        Compte du client
      </button>
      {open && (
        <FolioDialog
          {...folioOf(stay, ctx)}
          onClose={() => {
            setOpen(false);
            ctx.onChanged();
          }}
        />
      )}
    </>
  );
}

// ---- "Départ" --------------------------------------------------------------------------------

export function DepartureButton(props: { stay: ModuleRecord; ctx: FlowContext; label?: string }) {
  const { stay, ctx } = props;
  const { busy, run } = useRun(ctx);
  const [asking, setAsking] = useState(false);
  const [folio, setFolio] = useState(false);
  // The balance was settled or left due in the guest's account: the early-departure dialog says no more of it.
  const [settled, setSettled] = useState(false);
  const change = departureChange(stay, ctx.today);
  const balance = change ? change.apres.reste_a_payer : toNumber(stay.reste_a_payer);
  const depart = () =>
    run(async () => {
      setAsking(false);
      setFolio(false);
      // The folio may have taken a payment or kept a reason on the stay: depart from that version.
      const current = (await readRows(SEJOURS)).find((r) => r.id === stay.id) ?? stay;
      const out = await departStay(current, ctx.identifiant, ctx.training, ctx.today);
      const numero = text(stay.numero_chambre);
      const closed = change ? `séjour clôturé le ${change.apres.date_depart}` : 'séjour clôturé';
      const room = out.room
        ? `, chambre ${numero} « ${ROOM_TO_CLEAN} »`
        : out.maintenance
          ? `, chambre ${numero} laissée en « Maintenance »`
          : ` (aucune chambre ${numero} dans Chambres et tarifs)`;
      return `Départ enregistré : ${closed}${room}.${waiting(out.stay.queued || out.room?.queued === true)}`;
    });
  return (
    <>
      <button
        type="button"
        class="nv-btn nv-primary"
        data-testid="btn-depart-sejour"
        aria-label={props.label}
        disabled={busy}
        onClick={() =>
          void (async () => {
            // The guest's account first when something is owed on it (extras charged to the room included).
            const owed = await folioBalanceAtDeparture(stay, ctx).catch(() => balance);
            if (owed > 0) setFolio(true);
            else if (change) setAsking(true);
            else await depart();
          })()
        }
      >
        Départ
      </button>
      {folio && (
        <FolioDialog
          {...folioOf(stay, ctx)}
          onDepart={() => {
            setFolio(false);
            setSettled(true);
            if (change) setAsking(true);
            else void depart();
          }}
          onClose={() => setFolio(false)}
        />
      )}
      {asking && (
        <Confirm
          title={change ? 'Départ avant la date prévue' : 'Solde restant dû'}
          testid={change ? 'dialogue-depart-anticipe' : 'dialogue-depart-solde'}
          busy={busy}
          confirm="Confirmer le départ"
          onCancel={() => setAsking(false)}
          onConfirm={() => void depart()}
        >
          {change && <ChangeTable change={change} devise={ctx.devise} />}
          {balance > 0 && !settled && (
            <p>
              Ce séjour présente un solde dû de <strong>{formatMontant(balance, ctx.devise)}</strong>. Confirmer le départ et clôturer le séjour ?
            </p>
          )}
        </Confirm>
      )}
    </>
  );
}

function ChangeTable({ change, devise }: { change: DepartureChange; devise: string }) {
  const rows: [string, string, string][] = [
    ['Date sortie', change.avant.date_depart, change.apres.date_depart],
    ['Nuits / Tranches', String(change.avant.quantite), String(change.apres.quantite)],
    ['Total séjour', formatMontant(change.avant.montant_total, devise), formatMontant(change.apres.montant_total, devise)],
    ['Solde dû', formatMontant(change.avant.reste_a_payer, devise), formatMontant(change.apres.reste_a_payer, devise)],
  ];
  return (
    <>
      <p>Le client part avant la date prévue : le séjour est recalculé sur les nuits passées.</p>
      <table class="fd-table" data-testid="depart-changement">
        <thead>
          <tr>
            <th scope="col" />
            <th scope="col">Prévu</th>
            <th scope="col">Au départ</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(([label, before, after]) => (
            <tr key={label}>
              <th scope="row">{label}</th>
              <td>{before}</td>
              <td>
                <strong>{after}</strong>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function Confirm(props: {
  title: string;
  testid: string;
  busy: boolean;
  confirm: string;
  children: ComponentChildren;
  onCancel(): void;
  onConfirm(): void;
}) {
  useBackHandler(() => (props.onCancel(), true));
  const id = `${props.testid}-titre`;
  return (
    <div class="nv-modal-back">
      <div class="nv-modal" role="dialog" aria-modal="true" aria-labelledby={id} data-testid={props.testid}>
        <h2 id={id}>{props.title}</h2>
        {props.children}
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" onClick={props.onCancel} disabled={props.busy}>
            Annuler
          </button>
          <button type="button" class="nv-btn nv-danger" onClick={props.onConfirm} disabled={props.busy}>
            {props.confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
