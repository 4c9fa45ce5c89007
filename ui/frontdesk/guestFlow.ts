// Moving a guest through a stay, as explicit actions: a reservation becomes a stay, a stay
// departs (closed, its room to clean), a room made ready is marked free. Each change goes
// through the write path, one record at a time, and is journaled like any other save.
import { comparisonKey } from '../domain/checks';
import { inMode, toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { upsertRecord } from '../store/records';
import { tableRows } from '../store/tableCache';
import { nightsBetween } from './days';
import { CHAMBRES, RESA_HONOURED, RESERVATIONS, SEJOURS, STAY_CLOSED } from './occupancy';

export const ROOM_TO_CLEAN = 'À nettoyer';
export const ROOM_READY = 'Libre & prête';
export const HOUSEKEEPING_READY = 'Chambre prête';

/**
 * The new stay a reservation proposes: room, guest, dates, nights, the rate per night from the
 * amount expected, and the deposit as the amount paid.
 */
export function stayFromReservation(resa: Readonly<Record<string, unknown>>): Record<string, unknown> {
  const nights = nightsBetween(resa.date_arrivee, resa.date_depart);
  const expected = toNumber(resa.montant_attendu);
  const n = nights !== null && nights >= 1 ? nights : 1;
  const values: Record<string, unknown> = {
    numero_chambre: resa.numero_chambre ?? '',
    client_nom: resa.client_nom ?? '',
    telephone: resa.telephone ?? '',
    date_arrivee: resa.date_arrivee ?? '',
    date_depart: resa.date_depart ?? '',
    quantite: n,
    montant_verse: toNumber(resa.montant_verse),
  };
  if (expected > 0) values.prix_unitaire = Math.round(expected / n);
  return values;
}

/** The operational (or training) room with this number, if any. */
export function findRoom(rooms: readonly ModuleRecord[], numero: unknown, formation = false): ModuleRecord | undefined {
  const key = comparisonKey(numero);
  if (key === '') return undefined;
  return rooms.find((r) => inMode(r, formation) && comparisonKey(r.numero_chambre) === key);
}

async function setRoomStatus(numero: unknown, statut: string, user: string, formation: boolean): Promise<ModuleRecord | null> {
  const room = findRoom(await tableRows(CHAMBRES), numero, formation);
  if (!room) return null;
  return upsertRecord(CHAMBRES, { id: room.id, statut }, user, formation);
}

/** The reservation turned into a stay: status "Honorée". */
export function honourReservation(id: string, user: string, formation: boolean): Promise<ModuleRecord> {
  return upsertRecord(RESERVATIONS, { id, statut: RESA_HONOURED }, user, formation);
}

/** "Départ": the stay closed, then its room to clean. Returns the room written, or null when none has this number. */
export async function departStay(stay: ModuleRecord, user: string, formation: boolean): Promise<{ stay: ModuleRecord; room: ModuleRecord | null }> {
  const closed = await upsertRecord(SEJOURS, { id: stay.id, statut: STAY_CLOSED }, user, formation);
  const room = await setRoomStatus(stay.numero_chambre, ROOM_TO_CLEAN, user, formation);
  return { stay: closed, room };
}

/** "Marquer la chambre libre" after housekeeping. */
export function markRoomFree(numero: unknown, user: string, formation: boolean): Promise<ModuleRecord | null> {
  return setRoomStatus(numero, ROOM_READY, user, formation);
}
