// What the front desk adds around a save of the module workspace: before it, a closed cash day
// held against operators, the overlap guard of stays and reservations, and — for a stay made from
// a reservation — the reservation honoured from the version shown, so that it is turned into a
// stay once only (a second tab or device is refused before its stay is written); after it, the
// journal line of a save confirmed over a clash and what became of the reservation.
import type { Occupation } from './occupancy';
import { closedRefusal, readCloses } from './cashClose';
import { honourRefusal, honourReservation, takeHonoured } from './guestFlow';
import { findClashes, journalOverride } from './overlapGuard';
import { CAISSE, SEJOURS } from './occupancy';

export interface SaveContext {
  table: string;
  role: string;
  user: string;
  formation: boolean;
  record: Readonly<Record<string, unknown>>;
  /** The record as stored before an edit; none for a creation. */
  stored?: Readonly<Record<string, unknown>>;
  /** The reservation a new stay comes from. */
  fromReservation: string | null;
}

export type BeforeSave =
  | { stop: 'refus'; message: string }
  | { stop: 'chevauchement'; clashes: Occupation[] }
  | { stop: null; clashes: Occupation[] };

/** `overClash`: the user chose "Enregistrer quand même". */
export async function beforeSave(c: SaveContext, overClash: boolean): Promise<BeforeSave> {
  if (c.table === CAISSE) {
    const refusal = closedRefusal(c.table, c.role, c.record, c.stored, await readCloses().catch(() => []));
    if (refusal) return { stop: 'refus', message: refusal };
  }
  const converting = c.fromReservation !== null && c.table === SEJOURS && !c.stored;
  // A reservation already turned into a stay elsewhere is said first, before its own stay shows as a clash.
  const refusal = converting ? await honourRefusal(c.fromReservation as string) : null;
  if (refusal) return { stop: 'refus', message: refusal };
  const clashes = await findClashes(c.table, c.record, c.formation, c.fromReservation ?? undefined).catch(() => []);
  if (clashes.length > 0 && !overClash) return { stop: 'chevauchement', clashes };
  if (converting) {
    try {
      await honourReservation(c.fromReservation as string, c.user, c.formation);
    } catch (e) {
      return { stop: 'refus', message: e instanceof Error ? e.message : String(e) };
    }
  }
  return { stop: null, clashes };
}

/** Runs after a successful save; returns what to add to the workspace's message. */
export async function afterSave(c: SaveContext, savedId: string, clashes: readonly Occupation[]): Promise<string> {
  if (clashes.length > 0 && !c.formation) await journalOverride(c.user, c.table, savedId, clashes).catch(() => undefined);
  if (!c.fromReservation) return '';
  const w = takeHonoured(c.fromReservation);
  return w ? ` Réservation « Honorée ».${w.queued ? " En attente de synchronisation avec l'ordinateur principal." : ''}` : '';
}
