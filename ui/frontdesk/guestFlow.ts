// Moving a guest through a stay, as explicit actions: a reservation becomes a stay (or is marked
// "Non présentée"), a stay departs (closed on the day it really ends, its room to clean), a room
// made ready is marked free. Each change goes through the record source, one record at a time
// (a departure's stay and room together, both or neither), based on the version shown or read (on a phone it goes to the principal device), and its
// journal line names the step ("DEPART", "HONOREE", "CHAMBRE_LIBRE", "NON_PRESENTEE").
import { HOUSEKEEPING_STATUS } from '../domain/statuses';
import { comparisonKey } from '../domain/checks';
import { sejours as SEJOURS_DEF } from '../domain/modules/sejours';
import { computeFields, inMode, toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { readRows, saveRecord, saveTogether } from '../store/source';
import { dayOf, dayText, type DayNumber } from './days';
import { hotelToday } from './hotelToday';
import {
  CHAMBRES,
  isActive,
  NIGHT_FORMULAS,
  readBookings,
  RESA_HONOURED,
  RESA_NO_SHOW,
  RESERVATIONS,
  ROOM_MAINTENANCE,
  SEJOURS,
  SHORT_FORMULAS,
  STAY_CLOSED,
} from './occupancy';
import { findRoom, ROOM_OCCUPIED, ROOM_READY, ROOM_TO_CLEAN, roomStatusAfter } from './rooms';

export { findRoom, ROOM_OCCUPIED, ROOM_READY, ROOM_TO_CLEAN } from './rooms';
export const HOUSEKEEPING_READY = HOUSEKEEPING_STATUS.ready;

export const ACTION_DEPART = 'DEPART';
export const ACTION_HONOUR = 'HONOREE';
export const ACTION_ROOM_FREE = 'CHAMBRE_LIBRE';
export const ACTION_NO_SHOW = 'NON_PRESENTEE';
/** A stay saved with its guest in house: the room becomes "Occupée". */
export const ACTION_ARRIVAL = 'ARRIVEE';

export const MSG_ALREADY_HONOURED = 'Cette réservation est déjà « Honorée » : elle a déjà été transformée en séjour.';
export const MSG_RESA_CHANGED = 'Cette réservation a été modifiée entre-temps : rouvrez-la avant de la transformer en séjour.';

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

// ---- "Transformer en séjour" ------------------------------------------------------------------

/** What a reservation turned into a stay gives: dates, nights and money. */
export interface StayTerms {
  date_arrivee: string;
  date_depart: string;
  quantite: number;
  prix_unitaire: number | null;
  total: number | null;
}

/**
 * The stay's dates and money from a reservation; with `arrival`, the guest comes that day instead
 * of the planned one (the planned departure kept when still later, else one night). The agreed
 * amount is kept whole while the nights are those booked (100 000 for 3 nights stays 100 000);
 * other nights are charged at the agreed rate per night.
 */
export function stayTerms(resa: Readonly<Record<string, unknown>>, arrival?: DayNumber): StayTerms {
  const plannedArrival = dayOf(resa.date_arrivee);
  const plannedDeparture = dayOf(resa.date_depart);
  const booked = plannedArrival !== null && plannedDeparture !== null && plannedDeparture > plannedArrival ? plannedDeparture - plannedArrival : 1;
  const agreed = toNumber(resa.montant_attendu);
  const rate = agreed > 0 ? Math.round(agreed / booked) : null;
  const from = arrival ?? plannedArrival;
  let to = plannedDeparture;
  if (arrival !== undefined && (to === null || to <= arrival)) to = arrival + 1;
  const nights = from !== null && to !== null && to > from ? to - from : booked;
  return {
    date_arrivee: from === null ? text(resa.date_arrivee) : dayText(from),
    date_depart: to === null ? text(resa.date_depart) : dayText(to),
    quantite: nights,
    prix_unitaire: rate,
    total: rate === null ? null : nights === booked ? agreed : nights * rate,
  };
}

/**
 * The new stay a reservation proposes: room, guest, dates, nights, a night formula, the agreed
 * amount carried whole (see `stayTerms`), and the deposit as the amount paid.
 */
export function stayFromReservation(resa: Readonly<Record<string, unknown>>, arrival?: DayNumber): Record<string, unknown> {
  const t = stayTerms(resa, arrival);
  const values: Record<string, unknown> = {
    numero_chambre: resa.numero_chambre ?? '',
    client_nom: resa.client_nom ?? '',
    telephone: resa.telephone ?? '',
    date_arrivee: t.date_arrivee,
    date_depart: t.date_depart,
    quantite: t.quantite,
    montant_verse: toNumber(resa.montant_verse),
  };
  if (nightsOf(t) >= 1) values.formule = NIGHT_FORMULAS[0];
  if (t.prix_unitaire !== null) {
    values.prix_unitaire = t.prix_unitaire;
    values.montant_convenu = t.total;
  }
  return values;
}

function nightsOf(t: StayTerms): number {
  const a = dayOf(t.date_arrivee);
  const d = dayOf(t.date_depart);
  return a !== null && d !== null ? d - a : 0;
}

/** Whether turning this reservation into a stay on `today` changes its arrival (to be asked). */
export function arrivesOnAnotherDay(resa: Readonly<Record<string, unknown>>, today: DayNumber): boolean {
  const a = dayOf(resa.date_arrivee);
  return a !== null && a !== today;
}

// The version of each reservation as shown when "Transformer en séjour" was pressed: the stay's
// save honours the reservation from that version, so two tabs or two devices cannot both turn it
// into a stay, and nothing is written to the reservation until its stay is saved.
const shownVersions = new Map<string, number | null>();

export function noteConversion(resa: ModuleRecord): void {
  shownVersions.set(resa.id, versionOfRow(resa));
}

/** The form of the stay was saved or left: the version noted is of no more use. */
export function forgetConversion(id: string): void {
  shownVersions.delete(id);
}

/**
 * Why this reservation may not be turned into a stay now, or null: already "Honorée" (by another
 * tab or device), or changed since it was shown. Reads only.
 */
export async function honourRefusal(id: string): Promise<string | null> {
  const resa = (await readRows(RESERVATIONS)).find((r) => r.id === id);
  if (!resa) return 'Réservation introuvable.';
  return refusalOf(resa);
}

function refusalOf(resa: ModuleRecord): string | null {
  if (text(resa.statut) === RESA_HONOURED) return MSG_ALREADY_HONOURED;
  const current = versionOfRow(resa);
  const shown = shownVersions.has(resa.id) ? (shownVersions.get(resa.id) ?? null) : current;
  return shown !== null && current !== null && current > shown ? MSG_RESA_CHANGED : null;
}

/**
 * The reservation turned into a stay: status "Honorée" from the version shown, refused when it
 * already is or changed meanwhile. Called once the stay is saved.
 */
export async function honourReservation(id: string, user: string, training: boolean): Promise<FlowWrite> {
  const resa = (await readRows(RESERVATIONS)).find((r) => r.id === id);
  if (!resa) throw new Error('Réservation introuvable.');
  const refusal = refusalOf(resa);
  if (refusal) throw new Error(refusal);
  const shown = shownVersions.has(id) ? (shownVersions.get(id) ?? null) : versionOfRow(resa);
  const out = await write(RESERVATIONS, resa, { statut: RESA_HONOURED }, user, training, ACTION_HONOUR, shown);
  shownVersions.delete(id);
  return out;
}

/** "Non présentée": the guest never came; the room is released, the deposit kept. */
export async function markNoShow(resa: ModuleRecord, user: string, training: boolean): Promise<FlowWrite> {
  if (!isActive({ kind: 'reservation', statut: text(resa.statut) })) throw new Error(`Réservation « ${text(resa.statut)} » : rien à changer.`);
  return write(RESERVATIONS, resa, { statut: RESA_NO_SHOW }, user, training, ACTION_NO_SHOW);
}

// ---- rooms -----------------------------------------------------------------------------------

/** The open stay in house in this room on `today` (late departures included), if any. */
export function stayInRoom(stays: readonly ModuleRecord[], numero: unknown, today: DayNumber, training = false) {
  const key = comparisonKey(numero);
  if (key === '') return undefined;
  return readBookings(stays, [], training, today).occupations.find(
    (o) => o.roomKey === key && o.statut !== STAY_CLOSED && o.start <= today && (o.plannedEnd >= today || o.late),
  );
}

/**
 * Why "Marquer la chambre libre" may not be offered for this room on `today`, or null: the room
 * must be "À nettoyer" and no stay in house there.
 */
export function roomFreeRefusal(room: ModuleRecord | undefined, stays: readonly ModuleRecord[], today: DayNumber, training = false): string | null {
  if (!room) return 'Aucune chambre de ce numéro dans Chambres et tarifs.';
  const numero = text(room.numero_chambre);
  if (text(room.statut) !== ROOM_TO_CLEAN) return `La chambre ${numero} n'est pas « ${ROOM_TO_CLEAN} » (${text(room.statut) || 'sans statut'}).`;
  const guest = stayInRoom(stays, room.numero_chambre, today, training);
  if (guest) return `La chambre ${numero} est occupée (séjour ${guest.ref}) : enregistrez d'abord son départ.`;
  return null;
}

/** "Marquer la chambre libre" after housekeeping; refused unless `roomFreeRefusal` allows it. */
export async function markRoomFree(numero: unknown, user: string, training: boolean, today?: DayNumber): Promise<FlowWrite | null> {
  const [rooms, stays] = await Promise.all([readRows(CHAMBRES), readRows(SEJOURS)]);
  const room = findRoom(rooms, numero, training);
  if (!room) return null;
  const refusal = roomFreeRefusal(room, stays, today ?? (await hotelToday()), training);
  if (refusal) throw new Error(refusal);
  return write(CHAMBRES, room, { statut: ROOM_READY }, user, training, ACTION_ROOM_FREE);
}

/** A room's status set to agree with its stays (from the day close). */
export function setRoomStatus(room: ModuleRecord, statut: string, user: string, training: boolean): Promise<FlowWrite> {
  return write(CHAMBRES, room, { statut }, user, training);
}

/**
 * The room of a stay set to `statut` ("Occupée" when the guest arrives, "À nettoyer" when they
 * leave), read just before; a room in maintenance, or already so, is left as it is. Null when
 * nothing was written, with the room found (if any) to say why.
 */
export async function setStayRoom(
  numero: unknown,
  statut: typeof ROOM_OCCUPIED | typeof ROOM_TO_CLEAN,
  user: string,
  training: boolean,
): Promise<{ room: ModuleRecord | undefined; write: FlowWrite | null }> {
  const room = findRoom(await readRows(CHAMBRES), numero, training);
  if (!roomStatusAfter(room, statut)) return { room, write: null };
  const action = statut === ROOM_OCCUPIED ? ACTION_ARRIVAL : ACTION_DEPART;
  return { room, write: await write(CHAMBRES, room as ModuleRecord, { statut }, user, training, action) };
}

// ---- "Départ" --------------------------------------------------------------------------------

export interface StayMoney {
  date_depart: string;
  quantite: number;
  montant_total: number;
  reste_a_payer: number;
}

/** What "Départ" changes on a stay that ends before its planned day: dates, nights, money. */
export interface DepartureChange {
  avant: StayMoney;
  apres: StayMoney;
}

function moneyOf(r: Readonly<Record<string, unknown>>): StayMoney {
  return {
    date_depart: text(r.date_depart),
    quantite: toNumber(r.quantite),
    montant_total: toNumber(r.montant_total),
    reste_a_payer: toNumber(r.reste_a_payer),
  };
}

/**
 * The change "Départ" on `today` makes: a night stay leaving before its planned day ends today
 * (a night is the least a night formula sells), nights and total recomputed. Null when nothing
 * changes (on time, late, a passage, not begun yet, dates unreadable).
 */
export function departureChange(stay: Readonly<Record<string, unknown>>, today: DayNumber): DepartureChange | null {
  if (SHORT_FORMULAS.includes(text(stay.formule))) return null;
  const arrival = dayOf(stay.date_arrivee);
  const planned = dayOf(stay.date_depart);
  // Before its arrival day there are no nights to recompute from.
  if (arrival === null || planned === null || planned <= arrival || today < arrival) return null;
  const actual = Math.max(today, arrival + 1);
  if (actual >= planned) return null;
  const after = computeFields(SEJOURS_DEF, { ...stay, date_depart: dayText(actual), quantite: actual - arrival });
  return { avant: moneyOf(stay), apres: moneyOf(after) };
}

export interface DepartureOutcome {
  stay: FlowWrite;
  /** The room set to clean; null when none has this number or it stays in maintenance. */
  room: FlowWrite | null;
  maintenance: boolean;
  change: DepartureChange | null;
}

/**
 * "Départ" on `today`: the stay closed on the day it really ends and its room to clean unless it
 * is in maintenance (it stays so), written together (both or neither), each based on the version on
 * screen (the stay) or just read (the room).
 */
export async function departStay(stay: ModuleRecord, user: string, training: boolean, today: DayNumber): Promise<DepartureOutcome> {
  const change = departureChange(stay, today);
  const closing = { table: SEJOURS, row: stay, patch: { statut: STAY_CLOSED, ...(change ? change.apres : {}) } };
  const room = findRoom(await readRows(CHAMBRES), stay.numero_chambre, training);
  const maintenance = room !== undefined && text(room.statut) === ROOM_MAINTENANCE;
  if (!room || maintenance) return { stay: await write(SEJOURS, stay, closing.patch, user, training, ACTION_DEPART), room: null, maintenance, change };
  const [closed, cleaned] = await writeTogether([closing, { table: CHAMBRES, row: room, patch: { statut: ROOM_TO_CLEAN } }], user, training, ACTION_DEPART);
  return { stay: closed, room: cleaned, maintenance: false, change };
}

// ---- writes ----------------------------------------------------------------------------------

/** A written change, and whether it waits in the phone's queue for the Wi-Fi. */
export interface FlowWrite {
  record: ModuleRecord;
  queued: boolean;
}

const versionOfRow = (r: Readonly<Record<string, unknown>> | undefined): number | null => {
  const v = Number(r?.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? v : null;
};

/** One change based on `base` (the version read by default); a refusal or a conflict throws its message. */
async function write(
  table: string,
  row: ModuleRecord,
  patch: Record<string, unknown>,
  user: string,
  training: boolean,
  action?: string,
  base: number | null = versionOfRow(row),
): Promise<FlowWrite> {
  const out = await saveRecord(table, { ...patch, id: row.id }, { user, training, base, action });
  if (!out.ok) throw new Error(out.message);
  return { record: out.record, queued: out.queued === true };
}

/** Changes that stand or fall together, each based on the version read; a refusal or a conflict throws its message. */
async function writeTogether(
  changes: readonly { table: string; row: ModuleRecord; patch: Record<string, unknown> }[],
  user: string,
  training: boolean,
  action?: string,
): Promise<FlowWrite[]> {
  const out = await saveTogether(
    changes.map((c) => ({ table: c.table, record: { ...c.patch, id: c.row.id }, base: versionOfRow(c.row) })),
    { user, training, action },
  );
  if (!Array.isArray(out)) throw new Error(out.message);
  return out.map((r) => {
    if (!r.ok) throw new Error(r.message);
    return { record: r.record, queued: r.queued === true };
  });
}
