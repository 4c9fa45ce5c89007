// A conflict: one record changed on two sides from the same starting point, or changed on one
// side and deleted on the other. Found by the store (a write based on an older version, an edit of
// a deleted record), by a sync package or by the Wi-Fi server; settled by the user.
import { moduleByTable } from './catalogue';

/** `ecran`: a form saved over a record changed meanwhile on this device's store. */
export type ConflictSource = 'paquet' | 'wifi' | 'ecran';
export type ConflictChoice = 'local' | 'distant';

type Copy = Readonly<Record<string, unknown>>;

export interface Conflict {
  table: string;
  id: string;
  /** This device's copy (or what this user typed); null: the record is deleted here. */
  local: Copy | null;
  /** The other side's copy; null: the record was deleted there. */
  distant: Copy | null;
  source: ConflictSource;
  /**
   * Which side is the row this device stores: `local` (the default) unless the local side is a
   * form that was refused. A resolution re-reads that row and refreshes the conflict when it moved.
   */
  stocke?: 'local' | 'distant';
  /** Version of the stored row when the conflict was found; 0 when none was stored. */
  versionStockee?: number;
}

/** A record's version; 1 when absent or not a positive number. */
export function versionOf(record: Copy | null | undefined): number {
  const v = Number(record?.version_enregistrement);
  return Number.isFinite(v) && v >= 1 ? Math.trunc(v) : 1;
}

/** The side of a conflict that this device stores (null: none stored). */
export function storedSide(c: Conflict): Copy | null {
  return (c.stocke ?? 'local') === 'local' ? c.local : c.distant;
}

export const DELETED_HERE_THERE = 'Conflit : fiche supprimée ici, modifiée là-bas.';

/** The module's name for a conflict's table (the table name when no module has it). */
export function conflictModuleName(table: string): string {
  return moduleByTable(table)?.nom ?? table;
}

export function resolvedMessage(id: string, choice: ConflictChoice): string {
  return `Conflit résolu sur ${id.slice(0, 10)} (${choice === 'local' ? 'version locale conservée' : 'version distante appliquée'}).`;
}
