// What the owner has to tell the collaboration server since its last publication: the records
// written (from the store's change feed), the ids deleted, and which of the small members of the
// snapshot changed. Sent as one `maj_patch_wifi` per cycle, so that a publication costs what
// changed, never a read of the whole database.
import type { ModuleRecord, Tombstone } from '../domain/types';
import type { TableChange } from '../store/source';

/** The snapshot's members besides the tables, each sent whole when it changed. */
export type Member = 'comptes' | 'invitations' | 'structure' | 'clotures_caisse' | 'journee_hotel';
export const MEMBERS: readonly Member[] = ['comptes', 'invitations', 'structure', 'clotures_caisse', 'journee_hotel'];

export interface TableDelta {
  upserts: ModuleRecord[];
  supprimes: string[];
}

/** The document of `maj_patch_wifi`: every member optional. */
export interface PatchDocument {
  tables?: Record<string, TableDelta>;
  tombstones?: Tombstone[];
  comptes?: unknown[];
  invitations?: unknown[];
  structure?: unknown;
  clotures_caisse?: unknown[];
  /** The hotel day's two settings (`changement_journee`, `jour_hotel`), as the front desk stores them. */
  journee_hotel?: unknown;
}

/** One batch: per table, the row as now stored (null once deleted), by id; the members to send. */
export interface Batch {
  tables: Map<string, Map<string, ModuleRecord | null>>;
  members: Set<Member>;
}

const emptyBatch = (): Batch => ({ tables: new Map(), members: new Set() });

export class PatchBatch {
  private b: Batch = emptyBatch();

  /** Something is waiting to be published. */
  get due(): boolean {
    return this.b.tables.size > 0 || this.b.members.size > 0;
  }

  /**
   * A committed change of a module table; false when nothing in it leaves the device (training
   * rows never do). A change that does not say what it changed (`reset`) is not for a batch:
   * the caller publishes a whole snapshot instead.
   */
  add(change: TableChange): boolean {
    const shared = change.put.filter((r) => r.est_formation !== true);
    if (shared.length === 0 && change.removed.length === 0) return false;
    let rows = this.b.tables.get(change.table);
    if (!rows) this.b.tables.set(change.table, (rows = new Map()));
    for (const id of change.removed) rows.set(id, null);
    for (const r of shared) rows.set(r.id, r);
    return true;
  }

  member(m: Member): void {
    this.b.members.add(m);
  }

  /** Hands the batch over and starts a new one. */
  take(): Batch {
    const b = this.b;
    this.b = emptyBatch();
    return b;
  }

  /** A batch that could not be published goes back under what was added since (newer wins). */
  restore(old: Batch): void {
    for (const [table, rows] of old.tables) {
      const now = this.b.tables.get(table);
      if (!now) {
        this.b.tables.set(table, rows);
        continue;
      }
      for (const [id, row] of rows) if (!now.has(id)) now.set(id, row);
    }
    for (const m of old.members) this.b.members.add(m);
  }

  clear(): void {
    this.b = emptyBatch();
  }
}

/** The (table, id) pairs a batch deleted: their tombstones go with the patch. */
export function deletedPairs(b: Batch): Array<{ table: string; id: string }> {
  const out: Array<{ table: string; id: string }> = [];
  for (const [table, rows] of b.tables) for (const [id, row] of rows) if (row === null) out.push({ table, id });
  return out;
}

/** The tables part of the patch document. */
export function tableDeltas(b: Batch): Record<string, TableDelta> {
  const out: Record<string, TableDelta> = {};
  for (const [table, rows] of b.tables) {
    const d: TableDelta = { upserts: [], supprimes: [] };
    for (const [id, row] of rows) {
      if (row) d.upserts.push(row);
      else d.supprimes.push(id);
    }
    out[table] = d;
  }
  return out;
}
