// Who holds which room on which day, read from the stays and the reservations as they are
// stored. Nothing here writes: the front desk only reads the books and proposes explicit actions.
//
// Nights are [arrival, departure): a guest arriving on the 29th and leaving on the 30th holds the
// night of the 29th and nothing of the 30th, so back-to-back stays never collide. A passage (a
// short-stay formula, or any record leaving on its arrival day) holds no night: it sits on its
// day only.
import { comparisonKey } from '../domain/checks';
import { FORMULE_PASSAGE } from '../domain/modules/sejours';
import type { ModuleRecord } from '../domain/types';
import { dayOf, type DayNumber } from './days';
import { inMode } from '../domain/records';

export const SEJOURS = 'sejours_passages';
export const RESERVATIONS = 'reservations_hotel';
export const CHAMBRES = 'chambres_hotel';
export const CAISSE = 'caisse_reception';

export const STAY_CLOSED = 'Clôturé';
export const RESA_CANCELLED = 'Annulée';
/** A reservation whose guest came: its stay now holds the room. */
export const RESA_HONOURED = 'Honorée';
export const ROOM_MAINTENANCE = 'Maintenance';

/** Formulas sold by the slot, not by the night. */
export const SHORT_FORMULAS: readonly string[] = [FORMULE_PASSAGE, 'Demi-journée'];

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
}

/** Training rows never reach the front desk. */
export function operational(rows: readonly ModuleRecord[]): ModuleRecord[] {
  return rows.filter((r) => r.est_formation !== true);
}

function text(v: unknown): string {
  return v === undefined || v === null ? '' : String(v).trim();
}

/** One stay or reservation as an occupation; null when its dates cannot be read. */
export function toOccupation(kind: OccupationKind, r: ModuleRecord): Occupation | null {
  const start = dayOf(r.date_arrivee);
  const depart = dayOf(r.date_depart);
  if (start === null) return null;
  const short = kind === 'sejour' && SHORT_FORMULAS.includes(text(r.formule));
  // A departure missing, unreadable or before the arrival holds no night either.
  const passage = short || depart === null || depart <= start;
  return {
    kind,
    record: r,
    room: text(r.numero_chambre),
    roomKey: comparisonKey(r.numero_chambre),
    start,
    end: passage ? start : (depart as number),
    passage,
    statut: text(r.statut),
    ref: text(kind === 'sejour' ? r.numero_fiche : r.reference_resa) || r.id,
    client: text(r.client_nom),
  };
}

/**
 * Whether the occupation still holds its room: a stay until it is closed, a reservation unless
 * it was cancelled or turned into a stay.
 */
export function isActive(o: Pick<Occupation, 'kind' | 'statut'>): boolean {
  if (o.kind === 'sejour') return o.statut !== STAY_CLOSED;
  return o.statut !== RESA_CANCELLED && o.statut !== RESA_HONOURED;
}

/** Every readable stay and reservation of one mode (operational rows unless `formation`). */
export function occupationsOf(stays: readonly ModuleRecord[], reservations: readonly ModuleRecord[], formation = false): Occupation[] {
  const out: Occupation[] = [];
  const keep = (r: ModuleRecord) => inMode(r, formation);
  for (const r of stays.filter(keep)) {
    const o = toOccupation('sejour', r);
    if (o) out.push(o);
  }
  for (const r of reservations.filter(keep)) {
    const o = toOccupation('reservation', r);
    if (o) out.push(o);
  }
  return out;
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
