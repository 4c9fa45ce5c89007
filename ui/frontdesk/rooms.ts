// The rooms as the front desk meets them: a stay or a reservation names a room that exists in
// "Chambres et tarifs" (case and spaces ignored, training rows with training rooms, example rooms
// counted like any other), rooms free tonight are told apart by whether they are ready, and a
// guest checked into a room still to clean is a warning the receptionist may pass. Pure.
import { comparisonKey } from '../domain/checks';
import { ROOM_STATUS } from '../domain/statuses';
import { inMode } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { ROOM_ORDER } from './board';
import type { DayNumber } from './days';
import { ROOM_MAINTENANCE, STAY_CLOSED, toOccupation } from './occupancy';

export const ROOM_TO_CLEAN = ROOM_STATUS.toClean;
export const ROOM_READY = ROOM_STATUS.ready;
export const ROOM_OCCUPIED = ROOM_STATUS.occupied;

/** Room numbers shown in full in a refusal; a longer list ends with how many there are. */
const LISTED = 40;

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

/** The operational (or training) room with this number, if any (case and spaces ignored). */
export function findRoom(rooms: readonly ModuleRecord[], numero: unknown, training = false): ModuleRecord | undefined {
  const key = comparisonKey(numero);
  if (key === '') return undefined;
  return rooms.find((r) => inMode(r, training) && comparisonKey(r.numero_chambre) === key);
}

/** The room numbers of one mode, once each, in number order. */
export function roomNumbers(rooms: readonly ModuleRecord[], training = false): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const r of rooms) {
    const key = comparisonKey(r.numero_chambre);
    if (!inMode(r, training) || key === '' || seen.has(key)) continue;
    seen.add(key);
    out.push(text(r.numero_chambre));
  }
  return out.sort((a, b) => ROOM_ORDER.compare(a, b));
}

/**
 * Why a stay or a reservation may not name this room, or null: a number no room of this mode has
 * is refused with the rooms to choose from, the likeliest first ("101" for "CH-101"). An empty
 * number is the required-field check's business.
 */
export function unknownRoomRefusal(numero: unknown, rooms: readonly ModuleRecord[], training = false): string | null {
  const typed = text(numero);
  if (typed === '' || findRoom(rooms, typed, training)) return null;
  const all = roomNumbers(rooms, training);
  const head = `La chambre « ${typed} » n'existe pas dans Chambres et tarifs`;
  if (all.length === 0) return `${head}, qui ne compte encore aucune chambre : créez d'abord la chambre.`;
  const key = comparisonKey(typed);
  const close = all.filter((n) => comparisonKey(n).includes(key));
  const listed = all.length > LISTED ? `${all.slice(0, LISTED).join(', ')}… (${all.length} chambres)` : all.join(', ');
  const hint = close.length > 0 && close.length <= 3 ? ` Vouliez-vous dire ${close.join(' ou ')} ?` : '';
  return `${head}.${hint} Chambres : ${listed}.`;
}

/** Rooms free tonight, ready or still to clean. */
export interface Readiness {
  pretes: number;
  aNettoyer: number;
}

/**
 * Free rooms tonight split by housekeeping state, once the bookings without a room have each taken
 * one (a ready room first, as the receptionist would give them), so the two add up to the rooms
 * still free.
 */
export function readiness(free: readonly ModuleRecord[], unassigned: number): Readiness {
  const dirty = free.filter((r) => text(r.statut) === ROOM_TO_CLEAN).length;
  const ready = free.length - dirty;
  const taken = Math.max(0, unassigned);
  return { pretes: Math.max(0, ready - taken), aNettoyer: Math.max(0, dirty - Math.max(0, taken - ready)) };
}

export function readinessText(r: Readiness): string {
  return `${r.pretes} prête${r.pretes > 1 ? 's' : ''}, ${r.aNettoyer} à nettoyer`;
}

/** Whether a stay's record has its guest in house on `today` (arrived, not yet gone, not closed). */
export function inHouse(stay: Readonly<Record<string, unknown>> | undefined, today: DayNumber): boolean {
  if (!stay || text(stay.statut) === STAY_CLOSED) return false;
  const o = toOccupation('sejour', { ...stay, id: '' } as ModuleRecord);
  return o !== null && o.start <= today && o.plannedEnd >= today;
}

/**
 * Whether this save checks a guest in: the stay is in house today and was not, or was in another
 * room, before the save (`stored`: the stay as it was; none for a new one).
 */
export function checksIn(stay: Readonly<Record<string, unknown>>, stored: Readonly<Record<string, unknown>> | undefined, today: DayNumber): boolean {
  if (!inHouse(stay, today)) return false;
  return !inHouse(stored, today) || comparisonKey(stored?.numero_chambre) !== comparisonKey(stay.numero_chambre);
}

/**
 * The room a guest in house leaves when this save moves the stay to another room (or out of
 * today), as it was written; null when the guest stays where they were or was not in house.
 */
export function roomLeft(stay: Readonly<Record<string, unknown>>, stored: Readonly<Record<string, unknown>> | undefined, today: DayNumber): string | null {
  if (!stored || !inHouse(stored, today) || comparisonKey(stored.numero_chambre) === '') return null;
  return comparisonKey(stored.numero_chambre) === comparisonKey(stay.numero_chambre) ? null : text(stored.numero_chambre);
}

/** Whether this save closes the stay (the form's own way of recording a departure). */
export function checksOut(stay: Readonly<Record<string, unknown>>, stored: Readonly<Record<string, unknown>> | undefined): boolean {
  return stored !== undefined && text(stored.statut) !== STAY_CLOSED && text(stay.statut) === STAY_CLOSED;
}

/** The warning of a guest checked into a room still to clean, or null. */
export function dirtyRoomWarning(
  stay: Readonly<Record<string, unknown>>,
  stored: Readonly<Record<string, unknown>> | undefined,
  rooms: readonly ModuleRecord[],
  today: DayNumber,
  training = false,
): string | null {
  if (!checksIn(stay, stored, today)) return null;
  const room = findRoom(rooms, stay.numero_chambre, training);
  if (!room || text(room.statut) !== ROOM_TO_CLEAN) return null;
  return `La chambre ${text(room.numero_chambre)} est « ${ROOM_TO_CLEAN} » : le ménage n'y est pas encore fait. Installer le client quand même ?`;
}

/**
 * The status a room takes when a stay starts (occupied) or ends (to clean), or null when it keeps
 * its own: a room in maintenance stays so, and a room already in that status is left alone.
 */
export function roomStatusAfter(room: ModuleRecord | undefined, statut: string): string | null {
  if (!room) return null;
  const now = text(room.statut);
  return now === ROOM_MAINTENANCE || now === statut ? null : statut;
}
