// Where the workspace reads and writes: the local store, filtered on the training flag. Kept
// apart from the screen so the screen never touches the store directly.
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { readTable, upsertRecord, deleteRecords } from '../store/records';
import { newestFirst } from './listLogic';
import { randomUuid } from '../platform/crypto';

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
async function readRows(table: string, formation: boolean): Promise<ModuleRecord[]> {
  if (!remote) return readTable(table);
  const shared = remote.tables()[table] ?? [];
  // The hotel's rows too, so that a generated training reference never repeats a real one.
  return formation ? [...shared, ...(await readTable(table, true))] : shared;
}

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
  const own = await readRows(def.table, formation);
  const records = newestFirst(keepMode(own, formation));
  const refs: Record<string, ModuleRecord[]> = {};
  const allRows: Record<string, ModuleRecord[]> = { [def.table]: own };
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
