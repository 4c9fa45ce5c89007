// What the front desk adds around a save of the module workspace: before it, a closed cash day
// held against operators and the overlap guard of stays and reservations; after it, the journal
// line of a save confirmed over a clash and the reservation honoured by its new stay.
import type { Occupation } from './occupancy';
import { closedRefusal, readCloses } from './cashClose';
import { honourReservation } from './guestFlow';
import { findClashes, journalOverride } from './overlapGuard';
import { CAISSE } from './occupancy';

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
  const clashes = await findClashes(c.table, c.record, c.formation, c.fromReservation ?? undefined).catch(() => []);
  if (clashes.length > 0 && !overClash) return { stop: 'chevauchement', clashes };
  return { stop: null, clashes };
}

/** Runs after a successful save; returns what to add to the workspace's message. */
export async function afterSave(c: SaveContext, savedId: string, clashes: readonly Occupation[]): Promise<string> {
  if (clashes.length > 0 && !c.formation) await journalOverride(c.user, c.table, savedId, clashes).catch(() => undefined);
  if (!c.fromReservation) return '';
  return honourReservation(c.fromReservation, c.user, c.formation).then(
    (w) => ` Réservation « Honorée ».${w.queued ? " En attente de synchronisation avec l'ordinateur principal." : ''}`,
    (e: unknown) => ` Réservation non mise à jour : ${e instanceof Error ? e.message : String(e)}`,
  );
}
