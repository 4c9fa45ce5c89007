// Moving a guest through a stay, as explicit actions: a reservation becomes a stay, a stay
// departs (closed, its room to clean), a room made ready is marked free. Each change goes
// through the record source, one record at a time, based on the version read (on a phone it
// goes to the principal device), and is journaled like any other save.
import { comparisonKey } from '../domain/checks';
import { inMode, toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { readRows, saveRecord } from '../store/source';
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

/** A written change, and whether it waits in the phone's queue for the Wi-Fi. */
export interface FlowWrite {
  record: ModuleRecord;
  queued: boolean;
}

const versionOfRow = (r: ModuleRecord | undefined): number | null => {
  const v = Number(r?.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? v : null;
};

/** One status change based on the version read; a refusal or a conflict throws its message. */
async function setStatus(table: string, row: ModuleRecord, statut: string, user: string, formation: boolean): Promise<FlowWrite> {
  const out = await saveRecord(table, { id: row.id, statut }, { user, formation, base: versionOfRow(row) });
  if (!out.ok) throw new Error(out.message);
  return { record: out.record, queued: out.queued === true };
}

async function setRoomStatus(numero: unknown, statut: string, user: string, formation: boolean): Promise<FlowWrite | null> {
  const room = findRoom(await readRows(CHAMBRES), numero, formation);
  if (!room) return null;
  return setStatus(CHAMBRES, room, statut, user, formation);
}

/** The reservation turned into a stay: status "Honorée". */
export async function honourReservation(id: string, user: string, formation: boolean): Promise<FlowWrite> {
  const resa = (await readRows(RESERVATIONS)).find((r) => r.id === id);
  if (!resa) throw new Error('Réservation introuvable.');
  return setStatus(RESERVATIONS, resa, RESA_HONOURED, user, formation);
}

/**
 * "Départ": the stay closed, then its room to clean, each based on the version on screen (the
 * stay) or just read (the room). Returns the room written, or null when none has this number.
 */
export async function departStay(stay: ModuleRecord, user: string, formation: boolean): Promise<{ stay: FlowWrite; room: FlowWrite | null }> {
  const closed = await setStatus(SEJOURS, stay, STAY_CLOSED, user, formation);
  const room = await setRoomStatus(stay.numero_chambre, ROOM_TO_CLEAN, user, formation);
  return { stay: closed, room };
}

/** "Marquer la chambre libre" after housekeeping. */
export function markRoomFree(numero: unknown, user: string, formation: boolean): Promise<FlowWrite | null> {
  return setRoomStatus(numero, ROOM_READY, user, formation);
}
