// Every module table read once per run and kept in memory, patched by every write, so that a
// screen never reads a whole table again after a save (60 000 rows take seconds to read).
//
// Writes report what they changed with `recordWrites(tx, …)` inside their `withTx` body; the
// change reaches the memory copy only once that transaction has committed, so an aborted write
// leaves nothing behind. A read-write transaction over a module table that reports nothing is
// taken as having changed that table wholesale: the table is read again on next use (slow, but
// never stale). Other pages of the origin hear of every change and re-read the rows it names.
import type { ModuleRecord } from '../domain/types';
import { isModuleTable } from '../domain/catalogue';
import { moduleTable, onConnectionClosed, onReadWriteCommit, openDb, type ModuleTable, type TableName, type Tx } from './db';
import { inMode } from '../domain/records';

export interface TableChange {
  table: ModuleTable;
  /** Rows as they are now stored (created or changed). */
  put: readonly ModuleRecord[];
  /** Ids no longer stored. */
  removed: readonly string[];
  /** The table changed wholesale (restore, or a write that did not say what it changed). */
  reset: boolean;
}

interface Entry {
  /**
   * Rows in table order: as read, new ids at the end (a row changed in place keeps its place).
   * Handed out frozen; a change then works on a copy (copying an array of 60 000 references is
   * far cheaper than rebuilding it from a map).
   */
  list: ModuleRecord[] | null;
  shared: boolean;
  /** Id to place in `list`, built on the first change that names many rows. */
  positions: Map<string, number> | null;
  loading: Promise<readonly ModuleRecord[]> | null;
  /** Changes committed while the table was being read, applied on top of what the read saw. */
  queued: TableChange[];
  /** Moves on every reset: a read started before it is thrown away. */
  generation: number;
}

const entries = new Map<ModuleTable, Entry>();
const listeners = new Set<(change: TableChange) => void>();
const reported = new WeakMap<object, TableChange[]>();
/** Full reads done, per table: tests use it to see that a write patched instead of forcing a read. */
export const tableReads: Record<string, number> = {};

function entryOf(table: ModuleTable): Entry {
  let e = entries.get(table);
  if (!e) {
    e = { list: null, shared: false, positions: null, loading: null, queued: [], generation: 0 };
    entries.set(table, e);
  }
  return e;
}

function forget(e: Entry): void {
  e.list = null;
  e.shared = false;
  e.positions = null;
}

/** Below this many ids a change looks its rows up by scanning, rather than indexing the table first. */
const SCAN_IDS = 16;

function indexed(list: readonly ModuleRecord[]): Map<string, number> {
  const positions = new Map<string, number>();
  for (let i = 0; i < list.length; i++) positions.set(list[i].id, i);
  return positions;
}

function positionOf(e: Entry, list: readonly ModuleRecord[], id: string): number {
  if (e.positions) return e.positions.get(id) ?? -1;
  for (let i = list.length - 1; i >= 0; i--) if (list[i].id === id) return i;
  return -1;
}

/** Removals first, then puts, as a map keyed by id would order them. */
function patchRows(e: Entry, change: TableChange): void {
  let list = e.list!;
  if (e.shared) {
    list = list.slice();
    e.list = list;
    e.shared = false;
  }
  if (!e.positions && change.removed.length + change.put.length > SCAN_IDS) e.positions = indexed(list);
  if (change.removed.length > 0) {
    const gone = new Set(change.removed.filter((id) => positionOf(e, list, id) >= 0));
    if (gone.size > 0) {
      list = list.filter((r) => !gone.has(r.id));
      e.list = list;
      if (e.positions) e.positions = indexed(list);
    }
  }
  for (const r of change.put) {
    const at = positionOf(e, list, r.id);
    if (at >= 0) list[at] = r;
    else {
      e.positions?.set(r.id, list.length);
      list.push(r);
    }
  }
}

/** Every row of a module table (training rows included), read from the database on first use only. */
export function loadTable(name: string): Promise<readonly ModuleRecord[]> {
  const table = moduleTable(name);
  const e = entryOf(table);
  const now = cachedTable(table);
  if (now) return Promise.resolve(now);
  if (e.loading) return e.loading;
  const generation = e.generation;
  let p: Promise<readonly ModuleRecord[]> | null = null;
  p = (async (): Promise<readonly ModuleRecord[]> => {
    const db = await openDb();
    const all = await db.getAll(table);
    tableReads[table] = (tableReads[table] ?? 0) + 1;
    if (e.loading !== p) return loadTable(table);
    e.loading = null;
    // A reset meanwhile: what was read may predate it.
    if (e.generation !== generation) return loadTable(table);
    forget(e);
    e.list = all;
    for (const c of e.queued) patchRows(e, c);
    e.queued = [];
    return cachedTable(table) ?? [];
  })();
  const loading = p;
  e.loading = loading;
  loading.catch(() => {
    if (e.loading === loading) e.loading = null;
  });
  return loading;
}

/** The rows in memory, or null when the table has not been read yet (or must be read again). */
export function cachedTable(name: string): readonly ModuleRecord[] | null {
  const e = entries.get(moduleTable(name));
  if (!e?.list) return null;
  if (!e.shared) {
    Object.freeze(e.list);
    e.shared = true;
  }
  return e.list;
}

/** Called with every change once the memory copy holds it; returns the unsubscribe function. */
export function onTableChange(listener: (change: TableChange) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function applyChange(change: TableChange): void {
  const e = entryOf(change.table);
  if (change.reset) {
    forget(e);
    e.queued = [];
    e.generation++;
  } else if (e.list) {
    patchRows(e, change);
  } else if (e.loading) {
    e.queued.push(change);
  }
  for (const l of listeners) l(change);
}

/**
 * The one entry point for writes: inside a `withTx` body, say which rows of `table` the
 * transaction stored (`put`, as stored) and which ids it deleted (`removed`). Applied to the
 * memory copy, to open screens and to other pages once the transaction has committed.
 */
export function recordWrites(tx: Tx<'readwrite'>, table: string, put: readonly ModuleRecord[], removed: readonly string[] = []): void {
  const list = reported.get(tx) ?? [];
  list.push({ table: moduleTable(table), put: [...put], removed: [...removed], reset: false });
  reported.set(tx, list);
}

/** Inside a `withTx` body: the table was replaced as a whole (restore); it is read again on next use. */
export function recordTableReplaced(tx: Tx<'readwrite'>, table: string): void {
  const list = reported.get(tx) ?? [];
  list.push({ table: moduleTable(table), put: [], removed: [], reset: true });
  reported.set(tx, list);
}

// ---- other pages of the origin -------------------------------------------------------------

interface ChangeMessage {
  table: string;
  ids: string[];
  reset: boolean;
}

const CHANNEL = 'orvela-tables';
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(CHANNEL) : null;
if (channel) {
  channel.onmessage = (ev: MessageEvent<ChangeMessage>) => void heardChange(ev.data);
  // Node's channel would keep a test process alive; browsers have no unref.
  (channel as BroadcastChannel & { unref?: () => void }).unref?.();
}

/** Another page committed a change: the rows it names are read again, as the database has them now. */
async function heardChange(m: ChangeMessage): Promise<void> {
  if (!m || typeof m.table !== 'string' || !isModuleTable(m.table)) return;
  const table = moduleTable(m.table);
  const e = entries.get(table);
  if (!e || (!e.list && !e.loading)) return;
  if (m.reset || !Array.isArray(m.ids)) {
    applyChange({ table, put: [], removed: [], reset: true });
    return;
  }
  const db = await openDb();
  const tx = db.transaction(table, 'readonly');
  const found = await Promise.all(m.ids.map((id) => tx.store.get(id)));
  const put: ModuleRecord[] = [];
  const removed: string[] = [];
  found.forEach((r, i) => (r ? put.push(r) : removed.push(m.ids[i])));
  applyChange({ table, put, removed, reset: false });
}

function committed(tx: object, tables: readonly TableName[]): void {
  const changes = reported.get(tx) ?? [];
  const said = new Set(changes.map((c) => c.table));
  for (const t of tables) if (isModuleTable(t) && !said.has(moduleTable(t))) changes.push({ table: moduleTable(t), put: [], removed: [], reset: true });
  for (const c of changes) {
    // A table the body declared untouched (an empty report): nothing to apply or announce.
    if (!c.reset && c.put.length === 0 && c.removed.length === 0) continue;
    applyChange(c);
    const ids = [...c.put.map((r) => r.id), ...c.removed];
    if (c.reset || ids.length > 0) channel?.postMessage({ table: c.table, ids, reset: c.reset } satisfies ChangeMessage);
  }
}

onReadWriteCommit(committed);

// A closed connection may mean another page deleted or upgraded the base: read everything again.
onConnectionClosed(() => {
  for (const e of entries.values()) {
    forget(e);
    e.queued = [];
    e.loading = null;
    e.generation++;
  }
});

/** The rows of a module table from memory; with `training` given, only training or only operational rows. */
export async function tableRows(name: string, training?: boolean): Promise<ModuleRecord[]> {
  const rows = await loadTable(name);
  return training === undefined ? [...rows] : rows.filter((r) => inMode(r, training));
}
