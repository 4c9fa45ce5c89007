// What a received table does to the local one: records the receiver lacks are added, newer
// versions replace, same version with other content is a conflict for the user to settle.
import type { ModuleRecord } from '../domain/types';
import { versionOf, type Conflict } from './conflicts';

export interface Comparison {
  added: ModuleRecord[];
  replaced: ModuleRecord[];
  conflicts: Conflict[];
}

/** The content two copies are compared on: who wrote it and when does not count. */
function contentText(r: Readonly<Record<string, unknown>>): string {
  return JSON.stringify({ ...r, modifie_le: '', op_uuid: '' });
}

/**
 * For each incoming record, in order, against the local record of the same id. A record whose
 * id is only in the receiver's tombstone list is absent from `local`, so it is added.
 */
export function compareTables(local: readonly ModuleRecord[], incoming: readonly ModuleRecord[], table: string): Comparison {
  const byId = new Map<string, ModuleRecord>();
  for (const r of local) byId.set(r.id, r);
  const out: Comparison = { added: [], replaced: [], conflicts: [] };
  for (const r of incoming) {
    const mine = byId.get(r.id);
    if (!mine) {
      out.added.push(r);
      byId.set(r.id, r);
    } else if (versionOf(r) > versionOf(mine)) {
      out.replaced.push(r);
      byId.set(r.id, r);
    } else if (versionOf(r) === versionOf(mine) && contentText(r) !== contentText(mine)) {
      out.conflicts.push({ table, id: r.id, local: mine, distant: r, source: 'paquet' });
    }
  }
  return out;
}
