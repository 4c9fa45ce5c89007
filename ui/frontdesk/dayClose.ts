// "Clôture de la journée": what is still open at the end of a hotel day (guests who did not come,
// departures not recorded, passages still open, rooms whose status disagrees with their stays,
// the cash desk not closed), each settled from the list by the usual front-desk actions; then the
// hotel date moves on to the next day, kept in `parametres` and journaled.
import type { ModuleRecord } from '../domain/types';
import { isRemoteSource } from '../store/source';
import { dayText, type DayNumber } from './days';
import { hotelDayAt, mayCloseDay, nextHotelDayText } from './hotelDay';
import { readHotelDaySettings, writeClosedTo } from './hotelToday';
import { ROOM_OCCUPIED, ROOM_TO_CLEAN } from './guestFlow';
import { isActive, operational, readBookings, ROOM_MAINTENANCE, STAY_CLOSED, withRoomNames, type Occupation } from './occupancy';
import { ROOM_ORDER } from './board';
import { comparisonKey } from '../domain/checks';

export const DAY_CLOSE_ACTION = 'CLOTURE_JOURNEE';
export const DAY_CLOSE_ROLES: readonly string[] = ['gestionnaire', 'proprietaire'];
export const MSG_DAY_CLOSE_ON_PRINCIPAL = "La clôture de la journée se fait sur l'ordinateur principal.";
export const MSG_DAY_ALREADY_MOVED = 'La date hôtel a déjà changé : rouvrez la clôture de la journée.';
export const MSG_DAY_AHEAD = 'La journée suivante ne peut pas encore être clôturée : la date hôtel est déjà en avance sur le calendrier.';

export type DayCloseItem =
  | { kind: 'nonPresente'; occupation: Occupation }
  | { kind: 'retard'; occupation: Occupation }
  | { kind: 'passage'; occupation: Occupation }
  | { kind: 'chambre'; room: ModuleRecord; attendu: string; raison: string }
  | { kind: 'caisse'; jour: string };

export function mayCloseDayRole(role: unknown): boolean {
  return DAY_CLOSE_ROLES.includes(String(role));
}

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

/**
 * What is still open at the close of `day`: reservations due that day or before whose guest has
 * not come, night stays due out by then and still open, passages still open, rooms whose status
 * says the opposite of their stays (a guest in a room not "Occupée", an "Occupée" room without
 * one; rooms in maintenance are left alone), and the cash close of the day when not done.
 */
export function dayCloseItems(
  t: { chambres: readonly ModuleRecord[]; sejours: readonly ModuleRecord[]; reservations: readonly ModuleRecord[] },
  day: DayNumber,
  cashClosed: boolean,
): DayCloseItem[] {
  const rooms = operational(t.chambres);
  const occ = withRoomNames(readBookings(t.sejours, t.reservations).occupations, rooms);
  const byRoom = (a: Occupation, b: Occupation) => ROOM_ORDER.compare(a.room, b.room) || ROOM_ORDER.compare(a.ref, b.ref);
  const open = occ.filter((o) => o.kind === 'sejour' && o.statut !== STAY_CLOSED && o.start <= day).sort(byRoom);
  const items: DayCloseItem[] = [
    ...occ.filter((o) => o.kind === 'reservation' && isActive(o) && o.start <= day).sort(byRoom).map((o) => ({ kind: 'nonPresente' as const, occupation: o })),
    ...open.filter((o) => !o.passage && o.plannedEnd <= day).map((o) => ({ kind: 'retard' as const, occupation: o })),
    ...open.filter((o) => o.passage).map((o) => ({ kind: 'passage' as const, occupation: o })),
  ];
  const guests = new Map<string, Occupation>();
  for (const o of open) if (o.roomKey !== '' && !guests.has(o.roomKey)) guests.set(o.roomKey, o);
  const sorted = [...rooms].sort((a, b) => ROOM_ORDER.compare(text(a.numero_chambre), text(b.numero_chambre)));
  for (const room of sorted) {
    const statut = text(room.statut);
    if (statut === ROOM_MAINTENANCE) continue;
    const guest = guests.get(comparisonKey(room.numero_chambre));
    if (guest && statut !== ROOM_OCCUPIED) {
      items.push({ kind: 'chambre', room, attendu: ROOM_OCCUPIED, raison: `« ${statut || 'sans statut'} » alors que le séjour ${guest.ref} est ouvert` });
    } else if (!guest && statut === ROOM_OCCUPIED) {
      items.push({ kind: 'chambre', room, attendu: ROOM_TO_CLEAN, raison: `« ${ROOM_OCCUPIED} » sans séjour ouvert` });
    }
  }
  if (!cashClosed) items.push({ kind: 'caisse', jour: dayText(day) });
  return items;
}

/**
 * Moves the hotel date from `day` to the next day, on the principal device only, once per day and
 * never ahead of the calendar by more than the day being closed; journaled with what was left open
 * in the same transaction as the date (both or neither).
 */
export async function closeHotelDay(day: DayNumber, user: string, remaining: number, now: Date = new Date()): Promise<string> {
  if (isRemoteSource()) throw new Error(MSG_DAY_CLOSE_ON_PRINCIPAL);
  const settings = await readHotelDaySettings();
  if (hotelDayAt(now, settings) !== day) throw new Error(MSG_DAY_ALREADY_MOVED);
  if (!mayCloseDay(now, settings)) throw new Error(MSG_DAY_AHEAD);
  const next = nextHotelDayText(day);
  await writeClosedTo(next, { user: user || 'proprietaire', action: DAY_CLOSE_ACTION, cible: `journee:${dayText(day)}`, details: `jour_suivant=${next};restants=${remaining}` });
  return next;
}
