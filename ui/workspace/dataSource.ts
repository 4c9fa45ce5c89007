// Where the workspace reads and writes: the local store, filtered on the training flag. Kept
// apart from the screen so the screen never touches the store directly.
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { upsertRecord, deleteRecords } from '../store/records';
import { cachedTable, loadTable, type TableChange } from '../store/tableCache';
import { newestFirst } from './listLogic';
import { randomUuid } from '../platform/crypto';
import { patchNewestFirst, type ListPatch } from './listPatch';
import { inMode } from '../domain/records';

/**
 * On a collaborator device the workspace reads the server's snapshot tables and sends each
 * change to the server instead of the local store (set by the collaborator client). Training
 * is the exception: its records live in that device's own store and never travel.
 */
export interface RemoteSource {
  tables(): Record<string, ModuleRecord[]>;
  send(input: {
    type: 'upsert' | 'delete';
    table: string;
    record?: ModuleRecord;
    id?: string;
    base_version?: number;
  }): Promise<{ ok: boolean; record?: ModuleRecord; message?: string }>;
}
let remote: RemoteSource | null = null;
export function setRemoteSource(source: RemoteSource | null): void {
  remote = source;
}
async function readRows(table: string, formation: boolean): Promise<readonly ModuleRecord[]> {
  if (!remote) return loadTable(table);
  const shared = remote.tables()[table] ?? [];
  // The hotel's rows too, so that a generated training reference never repeats a real one.
  return formation ? [...shared, ...(await loadTable(table)).filter((r) => r.est_formation === true)] : shared;
}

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

function keepMode(rows: readonly ModuleRecord[], formation: boolean): ModuleRecord[] {
  return rows.filter((r) => inMode(r, formation));
}

// The newest-first list of each table as held in memory, per mode: a module opened again
// with nothing written since sorts nothing.
const ordered = new WeakMap<readonly ModuleRecord[], Partial<Record<'op' | 'formation', ModuleRecord[]>>>();
const modeKey = (formation: boolean) => (formation ? 'formation' : 'op');

function newestFirstOf(rows: readonly ModuleRecord[], formation: boolean): ModuleRecord[] {
  const memo = ordered.get(rows) ?? {};
  const hit = memo[modeKey(formation)];
  if (hit) return hit;
  const list = newestFirst(keepMode(rows, formation));
  memo[modeKey(formation)] = list;
  ordered.set(rows, memo);
  return list;
}

/** The module's records and its referenced tables, from memory once each table has been read. */
export async function loadModuleData(def: ModuleDefinition, formation: boolean): Promise<ModuleData> {
  const own = await readRows(def.table, formation);
  const records = newestFirstOf(own, formation);
  const refs: Record<string, ModuleRecord[]> = {};
  const allRows: Record<string, readonly ModuleRecord[]> = { [def.table]: own };
  for (const table of referencedTables(def)) {
    try {
      allRows[table] = await readRows(table, formation);
      refs[table] = keepMode(allRows[table], formation);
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
export function patchModuleData(def: ModuleDefinition, formation: boolean, data: ModuleData, change: TableChange): ModuleData | null {
  const own = change.table === def.table;
  if (!own && !referencedTables(def).includes(change.table)) return data;
  const rows = cachedTable(change.table);
  if (change.reset || !rows) return null;
  if (!own) return { ...data, refs: { ...data.refs, [change.table]: keepMode(rows, formation) }, allRows: { ...data.allRows, [change.table]: rows }, patched: undefined };
  const patch: ListPatch = {
    removed: new Set([...change.removed, ...change.put.map((r) => r.id)]),
    added: change.put.filter((r) => inMode(r, formation)),
  };
  const records = patchNewestFirst(data.records, patch) ?? newestFirst(keepMode(rows, formation));
  // The next opening of this module starts from this list.
  ordered.set(rows, { ...ordered.get(rows), [modeKey(formation)]: records });
  return { ...data, records, allRows: { ...data.allRows, [def.table]: rows }, patched: { from: data.records, patch } };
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
  if (remote && !formation) return sendUpsert(remote, table, record);
  try {
    const saved = await upsertRecord(table, record, user, formation);
    return { ok: true, record: saved };
  } catch (e) {
    return { ok: false, message: errorText(e) };
  }
}

/** Each save is a new operation (fresh `op_uuid`) based on the version the list showed. */
async function sendUpsert(source: RemoteSource, table: string, record: Record<string, unknown>): Promise<WriteOutcome> {
  const id = typeof record.id === 'string' && record.id ? record.id : randomUuid();
  const shown = source.tables()[table]?.find((r) => r.id === id);
  const next = { ...shown, ...record, id, op_uuid: randomUuid() } as ModuleRecord;
  // Based on the version the edit started from when the form says it, else the one on screen.
  const base = Number(record.version_enregistrement ?? shown?.version_enregistrement);
  const r = await source.send({ type: 'upsert', table, record: next, base_version: shown && Number.isFinite(base) ? base : undefined });
  return r.ok ? { ok: true, record: r.record ?? next, message: r.message } : { ok: false, message: r.message };
}

export async function removeRecords(table: string, ids: string[], user: string, formation = false): Promise<{ ok: boolean; message?: string }> {
  if (remote && !formation) {
    for (const id of ids) {
      const r = await remote.send({ type: 'delete', table, id });
      if (!r.ok) return { ok: false, message: r.message };
    }
    return { ok: true };
  }
  try {
    await deleteRecords(table, ids, user);
    return { ok: true };
  } catch (e) {
    return { ok: false, message: errorText(e) };
  }
}
