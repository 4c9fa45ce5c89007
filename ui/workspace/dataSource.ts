// Where the workspace reads and writes: the local store, filtered on the training flag. Kept
// apart from the screen so the screen never touches the store directly.
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { readTable, upsertRecord, deleteRecords } from '../store/records';
import { newestFirst } from './listLogic';

export interface ModuleData {
  records: ModuleRecord[];
  /** Records of each referenced table, keyed by table name. */
  refs: Record<string, ModuleRecord[]>;
  /**
   * Every row of the module table and of each referenced table, training rows included, keyed
   * by table name: a generated reference must not repeat any of them.
   */
  allRows: Record<string, ModuleRecord[]>;
}

export function referencedTables(def: ModuleDefinition): string[] {
  const out: string[] = [];
  for (const f of def.champs) if (f.type === 'reference' && f.reference && !out.includes(f.reference)) out.push(f.reference);
  return out;
}

function keepMode(rows: readonly ModuleRecord[], formation: boolean): ModuleRecord[] {
  return rows.filter((r) => (r.est_formation === true) === formation);
}

export async function loadModuleData(def: ModuleDefinition, formation: boolean): Promise<ModuleData> {
  const own = await readTable(def.table);
  const records = newestFirst(keepMode(own, formation));
  const refs: Record<string, ModuleRecord[]> = {};
  const allRows: Record<string, ModuleRecord[]> = { [def.table]: own };
  for (const table of referencedTables(def)) {
    try {
      allRows[table] = await readTable(table);
      refs[table] = keepMode(allRows[table], formation);
    } catch {
      // A referenced table that cannot be read only loses its suggestions.
      refs[table] = [];
    }
  }
  return { records, refs, allRows };
}

export type WriteOutcome = { ok: true; record: ModuleRecord; message?: string } | { ok: false; message?: string };

function errorText(e: unknown): string | undefined {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  return undefined;
}

export async function saveRecord(
  table: string,
  record: Record<string, unknown>,
  user: string,
  formation: boolean,
): Promise<WriteOutcome> {
  try {
    const saved = await upsertRecord(table, record, user, formation);
    return { ok: true, record: saved };
  } catch (e) {
    return { ok: false, message: errorText(e) };
  }
}

export async function removeRecords(table: string, ids: string[], user: string): Promise<{ ok: boolean; message?: string }> {
  try {
    await deleteRecords(table, ids, user);
    return { ok: true };
  } catch (e) {
    return { ok: false, message: errorText(e) };
  }
}
