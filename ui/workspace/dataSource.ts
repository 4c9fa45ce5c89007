// Where the workspace reads and writes: the store's one record source (the local store on the
// principal device, the server on a phone), filtered on the training flag. Kept apart from the
// screen so the screen never touches the store directly.
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { cachedRows, readRows, removeRecords as removeThroughSource, saveRecord as saveThroughSource, type SaveResult, type TableChange } from '../store/source';
import { newestFirst } from './listLogic';
import { patchNewestFirst, type ListPatch } from './listPatch';
import { inMode } from '../domain/records';

export interface ModuleData {
  records: ModuleRecord[];
  /** Records of each referenced table, keyed by table name. */
  refs: Record<string, ModuleRecord[]>;
  /**
   * Every row of the module table and of each referenced table, training rows included, keyed
   * by table name: a generated reference must not repeat any of them.
   */
  allRows: Record<string, readonly ModuleRecord[]>;
  /** When `records` came from patching an earlier list: that list and the patch (sorted views follow it). */
  patched?: { from: readonly ModuleRecord[]; patch: ListPatch };
}

export function referencedTables(def: ModuleDefinition): string[] {
  const out: string[] = [];
  for (const f of def.champs) if (f.type === 'reference' && f.reference && !out.includes(f.reference)) out.push(f.reference);
  return out;
}

function keepMode(rows: readonly ModuleRecord[], training: boolean): ModuleRecord[] {
  return rows.filter((r) => inMode(r, training));
}

// The newest-first list of each table as held in memory, per mode: a module opened again
// with nothing written since sorts nothing.
const ordered = new WeakMap<readonly ModuleRecord[], Partial<Record<'op' | 'training', ModuleRecord[]>>>();
const modeKey = (training: boolean) => (training ? 'training' : 'op');

function newestFirstOf(rows: readonly ModuleRecord[], training: boolean): ModuleRecord[] {
  const memo = ordered.get(rows) ?? {};
  const hit = memo[modeKey(training)];
  if (hit) return hit;
  const list = newestFirst(keepMode(rows, training));
  memo[modeKey(training)] = list;
  ordered.set(rows, memo);
  return list;
}

/** The module's records and its referenced tables, from memory once each table has been read. */
export async function loadModuleData(def: ModuleDefinition, training: boolean): Promise<ModuleData> {
  const own = await readRows(def.table);
  const records = newestFirstOf(own, training);
  const refs: Record<string, ModuleRecord[]> = {};
  const allRows: Record<string, readonly ModuleRecord[]> = { [def.table]: own };
  for (const table of referencedTables(def)) {
    try {
      allRows[table] = await readRows(table);
      refs[table] = keepMode(allRows[table], training);
    } catch {
      // A referenced table that cannot be read only loses its suggestions.
      refs[table] = [];
    }
  }
  return { records, refs, allRows };
}

/**
 * The data after a committed change: the module's list patched with the rows written, a
 * referenced table taken again from memory; the same object when the change concerns neither,
 * null when the list must be loaded again (a table replaced as a whole).
 */
export function patchModuleData(def: ModuleDefinition, training: boolean, data: ModuleData, change: TableChange): ModuleData | null {
  const own = change.table === def.table;
  if (!own && !referencedTables(def).includes(change.table)) return data;
  const rows = cachedRows(change.table);
  if (change.reset || !rows) return null;
  if (!own) return { ...data, refs: { ...data.refs, [change.table]: keepMode(rows, training) }, allRows: { ...data.allRows, [change.table]: rows }, patched: undefined };
  const patch: ListPatch = {
    removed: new Set([...change.removed, ...change.put.map((r) => r.id)]),
    added: change.put.filter((r) => inMode(r, training)),
  };
  const records = patchNewestFirst(data.records, patch) ?? newestFirst(keepMode(rows, training));
  // The next opening of this module starts from this list.
  ordered.set(rows, { ...ordered.get(rows), [modeKey(training)]: records });
  return { ...data, records, allRows: { ...data.allRows, [def.table]: rows }, patched: { from: data.records, patch } };
}

export type WriteOutcome = SaveResult;

/**
 * One save through the record source. `base`: the version the edit started from (none for a
 * new record); a newer stored version is a conflict, shown by the shell's conflict dialog.
 */
export function saveRecord(table: string, record: Record<string, unknown>, user: string, training: boolean, base: number | null = null): Promise<WriteOutcome> {
  return saveThroughSource(table, record, { user, training, base });
}

export function removeRecords(table: string, ids: string[], user: string, training = false): Promise<{ ok: boolean; message?: string }> {
  return removeThroughSource(table, ids, { user, training });
}
