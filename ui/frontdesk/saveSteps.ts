// What the front desk adds around a save of the module workspace. Before it: a closed cash day
// held against operators, a stay or reservation naming a room that does not exist (refused with
// the rooms to choose from), a reservation already turned into a stay, and what the user may pass
// over — another booking of the same room and nights, a guest checked into a room still to clean.
// After it: the journal line of a save confirmed over a clash, the reservation a new stay comes
// from marked "Honorée" (only once its stay is saved, so a stay form left unsaved leaves the
// reservation as it was), the room of a stay that starts "Occupée", of one that ends "À nettoyer"
// (so is the room a guest in house is moved out of), and money typed as paid, written to the cash desk as its own linked "Entrée".
import type { ModuleRecord } from '../domain/types';
import { readRows } from '../store/source';
import { closedRefusal, readCloses } from './cashClose';
import { forgetConversion, honourRefusal, honourReservation, setStayRoom } from './guestFlow';
import { hotelToday } from './hotelToday';
import { bookingKind, findClashes, journalOverride } from './overlapGuard';
import { CAISSE, CHAMBRES, SEJOURS, type Occupation } from './occupancy';
import { checksIn, checksOut, dirtyRoomWarning, ROOM_OCCUPIED, ROOM_TO_CLEAN, roomLeft, unknownRoomRefusal } from './rooms';

export interface SaveContext {
  table: string;
  role: string;
  user: string;
  training: boolean;
  record: Readonly<Record<string, unknown>>;
  /** The record as stored before an edit; none for a creation. */
  stored?: Readonly<Record<string, unknown>>;
  /** The reservation a new stay comes from. */
  fromReservation: string | null;
}

/** The field a refusal is about, shown under it in the form. */
export const ROOM_FIELD = 'numero_chambre';

export type BeforeSave =
  | { stop: 'refus'; message: string; field?: string }
  | { stop: 'chevauchement'; clashes: Occupation[]; warnings: string[] }
  | { stop: null; clashes: Occupation[] };

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));
const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

/** `overClash`: the user chose "Enregistrer quand même". */
export async function beforeSave(c: SaveContext, overClash: boolean): Promise<BeforeSave> {
  if (c.table === CAISSE) {
    const refusal = closedRefusal(c.table, c.role, c.record, c.stored, await readCloses().catch(() => []));
    if (refusal) return { stop: 'refus', message: refusal };
  }
  if (!bookingKind(c.table)) return { stop: null, clashes: [] };
  const rooms: readonly ModuleRecord[] = await readRows(CHAMBRES).catch(() => []);
  const unknown = unknownRoomRefusal(c.record[ROOM_FIELD], rooms, c.training);
  if (unknown) return { stop: 'refus', message: unknown, field: ROOM_FIELD };
  const converting = c.fromReservation !== null && c.table === SEJOURS && !c.stored;
  // A reservation already turned into a stay elsewhere is said first, before its own stay shows as a clash.
  const refusal = converting ? await honourRefusal(c.fromReservation as string) : null;
  if (refusal) return { stop: 'refus', message: refusal };
  const clashes = await findClashes(c.table, c.record, c.training, c.fromReservation ?? undefined).catch(() => []);
  const dirty = c.table === SEJOURS ? dirtyRoomWarning(c.record, c.stored, rooms, await hotelToday(), c.training) : null;
  const warnings = dirty ? [dirty] : [];
  if ((clashes.length > 0 || warnings.length > 0) && !overClash) return { stop: 'chevauchement', clashes, warnings };
  return { stop: null, clashes };
}

/** Runs after a successful save; returns what to add to the workspace's message. */
export async function afterSave(c: SaveContext, savedId: string, clashes: readonly Occupation[]): Promise<string> {
  if (clashes.length > 0 && !c.training) await journalOverride(c.user, c.table, savedId, clashes).catch(() => undefined);
  let said = '';
  if (c.fromReservation && c.table === SEJOURS && !c.stored) said += await honour(c, c.fromReservation);
  if (c.table === SEJOURS) said += await stayRoom(c);
  said += await typedPayment(c, savedId).catch((e: unknown) => ` Le paiement n'a pas pu être porté en caisse : ${errorText(e)}`);
  return said;
}

async function typedPayment(c: SaveContext, savedId: string): Promise<string> {
  if (c.table !== SEJOURS && c.table !== 'reservations_hotel') return '';
  const { recordTypedPayment } = await import('./folio/typedPayments');
  return recordTypedPayment(c, savedId, await hotelToday());
}

const WAITING = " En attente de synchronisation avec l'ordinateur principal.";

async function honour(c: SaveContext, id: string): Promise<string> {
  try {
    const w = await honourReservation(id, c.user, c.training);
    return ` Réservation « Honorée ».${w.queued ? WAITING : ''}`;
  } catch (e) {
    return ` La réservation n'a pas pu passer « Honorée » : ${errorText(e)}`;
  } finally {
    forgetConversion(id);
  }
}

/**
 * A stay that starts makes its room "Occupée"; one closed from the form makes it "À nettoyer", and
 * so does a guest in house moved to another room for the room they leave, as a departure would.
 */
async function stayRoom(c: SaveContext): Promise<string> {
  const today = await hotelToday();
  const left = roomLeft(c.record, c.stored, today);
  // Closed while moved, the guest leaves the room they were in, not the one now written.
  const statut = checksOut(c.record, c.stored) ? (left ? null : ROOM_TO_CLEAN) : checksIn(c.record, c.stored, today) ? ROOM_OCCUPIED : null;
  return (left ? await roomTo(c, left, ROOM_TO_CLEAN) : '') + (statut ? await roomTo(c, text(c.record[ROOM_FIELD]), statut) : '');
}

async function roomTo(c: SaveContext, numero: string, statut: typeof ROOM_OCCUPIED | typeof ROOM_TO_CLEAN): Promise<string> {
  try {
    const out = await setStayRoom(numero, statut, c.user, c.training);
    if (!out.write) return '';
    return ` Chambre ${text(out.write.record.numero_chambre) || numero} « ${statut} ».${out.write.queued ? WAITING : ''}`;
  } catch (e) {
    return ` La chambre ${numero} n'a pas pu passer « ${statut} » : ${errorText(e)}`;
  }
}
