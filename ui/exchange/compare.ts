// What a received table does to the local one: records the receiver lacks are added, newer
// versions replace, same version with other content is a conflict for the user to settle. Two
// things stop a newer copy: a deletion here (a stale copy is dropped, an edit made after the
// deletion is a conflict), and a change made here that the sender had not seen yet.
import type { ModuleRecord, Tombstone } from '../domain/types';
import { versionOf, type Conflict } from './conflicts';

export interface Comparison {
  added: ModuleRecord[];
  replaced: ModuleRecord[];
  conflicts: Conflict[];
}

/** What the receiver knows besides its rows; each part absent means "nothing known". */
export interface CompareContext {
  /** This device's tombstone for an id it no longer holds. */
  tombstoneOf?(id: string): Tombstone | undefined;
  /** The local record was changed here after the sender last heard from this device. */
  changedUnseen?(local: ModuleRecord): boolean;
}

/** The content two copies are compared on: who wrote it and when does not count. */
function contentText(r: Readonly<Record<string, unknown>>): string {
  return JSON.stringify({ ...r, modifie_le: '', op_uuid: '' });
}

/** The same without the version: two copies of different versions that hold the same values. */
function valuesText(r: Readonly<Record<string, unknown>>): string {
  return JSON.stringify({ ...r, modifie_le: '', op_uuid: '', version_enregistrement: 0 });
}

/**
 * For each incoming record, in order, against the local record of the same id, or else against
 * this device's tombstone for it.
 */
export function compareTables(local: readonly ModuleRecord[], incoming: readonly ModuleRecord[], table: string, ctx: CompareContext = {}): Comparison {
  const byId = new Map<string, ModuleRecord>();
  for (const r of local) byId.set(r.id, r);
  const out: Comparison = { added: [], replaced: [], conflicts: [] };
  for (const r of incoming) {
    const mine = byId.get(r.id);
    if (!mine) {
      const gone = ctx.tombstoneOf?.(r.id);
      if (!gone) {
        out.added.push(r);
        byId.set(r.id, r);
      } else if (typeof gone.version !== 'number' || versionOf(r) > gone.version) {
        // Changed there after the version deleted here (or the deletion did not keep its version).
        out.conflicts.push({ table, id: r.id, local: null, distant: r, source: 'paquet' });
      }
      // Otherwise the copy predates the deletion: it stays deleted.
    } else if (versionOf(r) > versionOf(mine)) {
      if (ctx.changedUnseen?.(mine) && valuesText(r) !== valuesText(mine)) {
        // Both sides changed it since they last exchanged: a higher number is no reason to win.
        out.conflicts.push({ table, id: r.id, local: mine, distant: r, source: 'paquet' });
      } else {
        out.replaced.push(r);
        byId.set(r.id, r);
      }
    } else if (versionOf(r) === versionOf(mine) && contentText(r) !== contentText(mine)) {
      out.conflicts.push({ table, id: r.id, local: mine, distant: r, source: 'paquet' });
    }
  }
  return out;
}
