// Who holds which room on which day, read from the stays and the reservations as they are
// stored. Nothing here writes: the front desk only reads the books and proposes explicit actions.
//
// Nights are [arrival, departure): a guest arriving on the 29th and leaving on the 30th holds the
// night of the 29th and nothing of the 30th, so back-to-back stays never collide. A passage (a
// short-stay formula, or a reservation or a stay without a night formula leaving on its arrival
// day) holds no night: it sits on its day only. A night formula is never a passage: leaving on
// its arrival day, before it, or on a date that cannot be read is a date error, shown as such,
// and the stay still holds its first night rather than being left out.
//
// Given the hotel date, a stay still open after its planned departure is a late departure: it
// stays in house and holds its room tonight too, until "Départ" closes it.
import { comparisonKey } from '../domain/checks';
import { NIGHT_FORMULAS, SHORT_FORMULAS, sejours } from '../domain/modules/sejours';
import { reservations } from '../domain/modules/reservations';
import { chambres } from '../domain/modules/chambres';
import { caisse } from '../domain/modules/caisse';
import { RESERVATION_STATUS, ROOM_STATUS, STAY_STATUS } from '../domain/statuses';
import type { ModuleRecord } from '../domain/types';
import { dayOf, type DayNumber } from './days';
import { inMode } from '../domain/records';

export const SEJOURS = sejours.table;
export const RESERVATIONS = reservations.table;
export const CHAMBRES = chambres.table;
export const CAISSE = caisse.table;

export const STAY_CLOSED = STAY_STATUS.closed;
export const RESA_CANCELLED = RESERVATION_STATUS.cancelled;
/** A reservation whose guest came: its stay now holds the room. */
export const RESA_HONOURED = RESERVATION_STATUS.honoured;
/** A reservation whose guest never came: it releases its room (the deposit is kept). */
export const RESA_NO_SHOW = RESERVATION_STATUS.noShow;
export const ROOM_MAINTENANCE = ROOM_STATUS.maintenance;

export { NIGHT_FORMULAS, SHORT_FORMULAS };

export type OccupationKind = 'sejour' | 'reservation';

export interface Occupation {
  kind: OccupationKind;
  record: ModuleRecord;
  /** The room as typed, and its comparison key (case and spaces ignored). */
  room: string;
  roomKey: string;
  /** Arrival day; first night held. */
  start: DayNumber;
  /** Departure day (exclusive for nights); equal to `start` for a passage. */
  end: DayNumber;
  passage: boolean;
  statut: string;
  /** Reference shown to people ("SEJ-…", "RES-…"). */
  ref: string;
  client: string;
  /** The planned departure day (the arrival day for a passage). */
  plannedEnd: DayNumber;
  /** An open stay past its planned departure, kept in house until "Départ". */
  late: boolean;
  /** Why the dates cannot be trusted as typed; '' when they can. */
  dateError: string;
}

/** A stay or reservation whose arrival cannot be read: it cannot be placed, only shown. */
export interface Unplaced {
  kind: OccupationKind;
  record: ModuleRecord;
  ref: string;
  room: string;
  client: string;
  dateError: string;
}

/** Training rows never reach the front desk. */
export function operational(rows: readonly ModuleRecord[]): ModuleRecord[] {
  return rows.filter((r) => r.est_formation !== true);
}

function text(v: unknown): string {
  return v === undefined || v === null ? '' : String(v).trim();
}

function refOf(kind: OccupationKind, r: ModuleRecord): string {
  return text(kind === 'sejour' ? r.numero_fiche : r.reference_resa) || r.id;
}

/** Why a date field cannot be read, or '' when it can. */
function unreadable(label: string, v: unknown): string {
  const t = text(v);
  return t === '' ? `${label} manquante` : `${label} illisible « ${t} »`;
}

/** One stay or reservation as an occupation; null when its arrival cannot be read. */
export function toOccupation(kind: OccupationKind, r: ModuleRecord): Occupation | null {
  const start = dayOf(r.date_arrivee);
  if (start === null) return null;
  const depart = dayOf(r.date_depart);
  const formule = kind === 'sejour' ? text(r.formule) : '';
  const departLabel = kind === 'sejour' ? 'Date sortie' : 'Départ prévu';
  let end = start;
  let passage = false;
  let dateError = '';
  if (SHORT_FORMULAS.includes(formule)) {
    passage = true;
    if (depart === null && text(r.date_depart) !== '') dateError = unreadable(departLabel, r.date_depart);
  } else if (depart !== null && depart > start) {
    end = depart;
  } else if (depart !== null && depart === start && !NIGHT_FORMULAS.includes(formule)) {
    passage = true;
  } else {
    // Held as one night: a booking with a wrong date must still show and still block its room.
    end = start + 1;
    if (depart === null) dateError = unreadable(departLabel, r.date_depart);
    else if (depart < start) dateError = `${departLabel} avant l'arrivée`;
    else dateError = `${formule} : la date de sortie doit suivre la date d'entrée`;
  }
  return {
    kind,
    record: r,
    room: text(r.numero_chambre),
    roomKey: comparisonKey(r.numero_chambre),
    start,
    end,
    passage,
    statut: text(r.statut),
    ref: refOf(kind, r),
    client: text(r.client_nom),
    plannedEnd: passage ? start : end,
    late: false,
    dateError,
  };
}

/** An open stay past its planned departure on `today`: in house, holding tonight too. */
export function asOf(o: Occupation, today: DayNumber): Occupation {
  if (o.kind !== 'sejour' || o.statut === STAY_CLOSED || o.plannedEnd >= today) return o;
  return { ...o, late: true, passage: false, end: Math.max(o.end, today + 1) };
}

/**
 * Whether the occupation still holds its room: a stay until it is closed, a reservation unless
 * it was cancelled, turned into a stay, or its guest never came.
 */
export function isActive(o: Pick<Occupation, 'kind' | 'statut'>): boolean {
  if (o.kind === 'sejour') return o.statut !== STAY_CLOSED;
  return o.statut !== RESA_CANCELLED && o.statut !== RESA_HONOURED && o.statut !== RESA_NO_SHOW;
}

export interface Bookings {
  occupations: Occupation[];
  /** Records whose arrival cannot be read. */
  unplaced: Unplaced[];
}

/**
 * Every stay and reservation of one mode (operational rows unless `training`); with `today`,
 * open stays past their departure are late departures.
 */
export function readBookings(
  stays: readonly ModuleRecord[],
  reservations: readonly ModuleRecord[],
  training = false,
  today?: DayNumber,
): Bookings {
  const occupations: Occupation[] = [];
  const unplaced: Unplaced[] = [];
  const add = (kind: OccupationKind, rows: readonly ModuleRecord[]) => {
    for (const r of rows) {
      if (!inMode(r, training)) continue;
      const o = toOccupation(kind, r);
      if (o) occupations.push(today === undefined ? o : asOf(o, today));
      else {
        const label = kind === 'sejour' ? 'Date entrée' : 'Arrivée prévue';
        unplaced.push({ kind, record: r, ref: refOf(kind, r), room: text(r.numero_chambre), client: text(r.client_nom), dateError: unreadable(label, r.date_arrivee) });
      }
    }
  };
  add('sejour', stays);
  add('reservation', reservations);
  return { occupations, unplaced };
}

/** Every readable stay and reservation of one mode (see `readBookings`). */
export function occupationsOf(stays: readonly ModuleRecord[], reservations: readonly ModuleRecord[], training = false, today?: DayNumber): Occupation[] {
  return readBookings(stays, reservations, training, today).occupations;
}

/**
 * The same occupations, each naming its room as the room's own record does ("ch-1" typed on a
 * stay shows as the room "CH-1"); a number no room has is left as typed.
 */
export function withRoomNames(occ: readonly Occupation[], rooms: readonly ModuleRecord[]): Occupation[] {
  const names = new Map<string, string>();
  for (const r of rooms) {
    const key = comparisonKey(r.numero_chambre);
    if (key !== '' && !names.has(key)) names.set(key, text(r.numero_chambre));
  }
  return occ.map((o) => {
    const name = names.get(o.roomKey);
    return name === undefined || name === o.room ? o : { ...o, room: name };
  });
}

/** Whether the occupation holds the night that starts on `day`. */
export function holdsNight(o: Occupation, day: DayNumber): boolean {
  return !o.passage && o.start <= day && day < o.end;
}

/** Whether the room is taken the whole of `day`: the nights before and after it are both held. */
export function holdsWholeDay(o: Occupation, day: DayNumber): boolean {
  return !o.passage && o.start < day && day < o.end;
}

/**
 * Whether two occupations of the same room collide. Two night stays collide when their night
 * ranges meet; a passage collides only with a stay that holds its whole day (a guest arriving in
 * the evening or leaving at noon leaves room for a passage); two passages never block each other.
 */
export function collide(a: Occupation, b: Occupation): boolean {
  if (a.roomKey === '' || a.roomKey !== b.roomKey) return false;
  if (a.passage && b.passage) return false;
  if (a.passage) return holdsWholeDay(b, a.start);
  if (b.passage) return holdsWholeDay(a, b.start);
  return a.start < b.end && b.start < a.end;
}

/**
 * The active occupations that collide with `candidate` (itself and inactive ones left out).
 * The candidate's own status is not looked at: saving it is what is being checked.
 */
export function overlapsWith(candidate: Occupation, others: readonly Occupation[]): Occupation[] {
  return others.filter(
    (o) => !(o.kind === candidate.kind && o.record.id === candidate.record.id) && isActive(o) && collide(candidate, o),
  );
}
