// The rooms as the front desk meets them: a stay or a reservation names a room that exists in
// "Chambres et tarifs" (the check is in ui/domain, shared with the CSV import), rooms free tonight
// are told apart by whether they are ready, and a guest checked into a room still to clean is a
// warning the receptionist may pass. Pure.
import { comparisonKey } from '../domain/checks';
import { findRoom } from '../domain/rooms';
import { ROOM_STATUS } from '../domain/statuses';
import type { ModuleRecord } from '../domain/types';
import type { DayNumber } from './days';
import { ROOM_MAINTENANCE, STAY_CLOSED, toOccupation } from './occupancy';

export const ROOM_TO_CLEAN = ROOM_STATUS.toClean;
export const ROOM_READY = ROOM_STATUS.ready;
export const ROOM_OCCUPIED = ROOM_STATUS.occupied;
export { findRoom, roomNumbers, unknownRoomRefusal } from '../domain/rooms';

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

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
