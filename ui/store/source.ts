// The one door to the module records, on every device. Every screen, the front desk, the CSV
// import and the collaboration read and write module tables through here, never through the
// IndexedDB functions themselves:
// - on the principal device the rows are the local store's tables in memory, and a write goes
//   through the write path with the version it started from;
// - on a phone (once the collaborator client has installed its backend) the rows are the
//   server's snapshot with the offline queue laid over it, and a write goes to the server; only
//   training records, which never leave the device, stay in the phone's own store.
// Every committed change, from any path, comes out of one feed (`onRecordChange`), and every
// conflict the door meets goes to one channel (`onConflicts`) that the shell shows.
import type { Conflict } from '../domain/conflict';
import { inMode } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { isModuleTable, MODULES } from '../domain/catalogue';
import { keepConflict } from './conflictsStore';
import { moduleTable } from './db';
import { deleteRecords, writeRecord } from './records';
import { mergeReceived, restoreAllTables, type MergeCounts, type RestoreResult } from './bulk';
import { cachedTable, loadTable, onTableChange, type TableChange } from './tableCache';
import type { JournalLine } from './together';

export type { TableChange } from './tableCache';
export type { JournalLine } from './together';

export type SaveResult =
  | { ok: true; record: ModuleRecord; message?: string; queued?: boolean }
  | { ok: false; message: string; conflict?: Conflict };

export type RemoveResult = { ok: true; message?: string; queued?: boolean } | { ok: false; message: string };

export interface SaveOptions {
  /** The journal's user (`identifiant`). */
  user: string;
  /** A training record: always this device's own store. */
  training?: boolean;
  /**
   * The version the edit started from (the version shown when the form or the sheet opened);
   * null or absent for a new record. A newer stored version, or a deletion meanwhile, is a
   * conflict, never an overwrite.
   */
  base?: number | null;
  /** The journal's action code for this change (a front-desk step: "DEPART"…); by default CREATION or MODIFICATION. */
  action?: string;
}

export interface RemoveOptions {
  user: string;
  training?: boolean;
}

/** What a phone's collaborator client hands the door. */
export interface RemoteBackend {
  /** The server's tables with the offline queue laid over them (operational rows only). */
  tables(): Readonly<Record<string, readonly ModuleRecord[]>>;
  save(table: string, record: Readonly<Record<string, unknown>>, base: number | null): Promise<SaveResult>;
  remove(table: string, ids: readonly string[]): Promise<RemoveResult>;
  /** A member of the last snapshot besides the tables (for example `clotures_caisse`). */
  published?(member: string): unknown;
}

export const MSG_WRITE_FAILED = 'Enregistrement non appliqué.';
export const MSG_CONFLICT_SAVE =
  'Cette fiche a été modifiée sur un autre appareil pendant votre saisie : choisissez la version à conserver.';
export const MSG_CONFLICT_DELETED = 'Cette fiche a été supprimée sur un autre appareil pendant votre saisie : choisissez la version à conserver.';

let remote: RemoteBackend | null = null;
const changeListeners = new Set<(change: TableChange) => void>();
const conflictListeners = new Set<(list: readonly Conflict[]) => void>();

function emit(change: TableChange): void {
  for (const l of [...changeListeners]) l(change);
}

// The local store's committed writes are the feed on the principal device, and training
// writes on a phone.
onTableChange(emit);

/** Installs (or, with null, removes) a phone's backend; every open list reads again. */
export function setRemoteBackend(backend: RemoteBackend | null): void {
  if (remote === backend) return;
  remote = backend;
  for (const m of MODULES) emit({ table: moduleTable(m.table), put: [], removed: [], reset: true });
}

/** True on a phone signed in to the server: module rows and writes are the server's. */
export function isRemoteSource(): boolean {
  return remote !== null;
}

/**
 * On a phone: a member of the snapshot the principal device published (undefined when absent);
 * on the principal device: undefined (the caller reads its own store).
 */
export function readPublished(member: string): unknown {
  return remote?.published?.(member);
}

/** The phone's backend says what changed in its tables (after the change is in `tables()`). */
export function remoteTablesChanged(changes: readonly TableChange[]): void {
  if (!remote) return;
  for (const c of changes) emit(c);
}

/** Called with every committed change of a module table, from any path, on this device. */
export function onRecordChange(listener: (change: TableChange) => void): () => void {
  changeListeners.add(listener);
  return () => void changeListeners.delete(listener);
}

/** Where the conflicts the door meets go (the shell's pending list and dialog). */
export function onConflicts(listener: (list: readonly Conflict[]) => void): () => void {
  conflictListeners.add(listener);
  return () => void conflictListeners.delete(listener);
}

export function reportConflicts(list: readonly Conflict[]): void {
  if (list.length === 0) return;
  for (const l of [...conflictListeners]) l(list);
}

// ---- reads ---------------------------------------------------------------------------------

// On a phone: the server's rows with the device's own training rows after them, built once per
// pair of lists so that a list read twice is the same array.
const merged = new WeakMap<readonly ModuleRecord[], { local: readonly ModuleRecord[]; rows: readonly ModuleRecord[] }>();

function withLocalTraining(shared: readonly ModuleRecord[], local: readonly ModuleRecord[] | null): readonly ModuleRecord[] {
  if (!local || !local.some((r) => r.est_formation === true)) return shared;
  const hit = merged.get(shared);
  if (hit && hit.local === local) return hit.rows;
  const rows = Object.freeze([...shared, ...local.filter((r) => r.est_formation === true)]);
  merged.set(shared, { local, rows });
  return rows;
}

/** Every row of a module table in memory (training rows included), or null when not read yet. */
export function cachedRows(table: string): readonly ModuleRecord[] | null {
  const name = moduleTable(table);
  if (!remote) return cachedTable(name);
  return withLocalTraining(remote.tables()[name] ?? [], cachedTable(name));
}

/** Every row of a module table; with `training` given, only training or only operational rows. */
export async function readRows(table: string, training?: boolean): Promise<readonly ModuleRecord[]> {
  const name = moduleTable(table);
  let rows: readonly ModuleRecord[];
  if (!remote) rows = await loadTable(name);
  else {
    const local = await loadTable(name).catch(() => null);
    rows = withLocalTraining(remote?.tables()[name] ?? [], local);
  }
  return training === undefined ? rows : rows.filter((r) => inMode(r, training));
}

/** One record by id, from the rows in memory. */
export async function readOne(table: string, id: string): Promise<ModuleRecord | undefined> {
  return (await readRows(table)).find((r) => r.id === id);
}

// ---- writes --------------------------------------------------------------------------------

function errorText(e: unknown): string {
  if (e instanceof Error && e.message) return e.message;
  if (typeof e === 'string' && e) return e;
  return MSG_WRITE_FAILED;
}

/** Creates or changes one record, checked against the version it started from. */
export async function saveRecord(table: string, record: Readonly<Record<string, unknown>>, opts: SaveOptions): Promise<SaveResult> {
  if (!isModuleTable(table)) return { ok: false, message: errorText(new Error(`Table inconnue : ${table}`)) };
  const base = typeof opts.base === 'number' && Number.isFinite(opts.base) ? opts.base : null;
  if (remote && !opts.training) return remote.save(table, record, base);
  try {
    const out = await writeRecord(table, record, opts.user, opts.training === true, { base, action: opts.action });
    if (out.status === 'ecrit') return { ok: true, record: out.record };
    if (out.status === 'deja') return { ok: true, record: out.record ?? (record as ModuleRecord) };
    const id = String(record.id ?? '');
    const conflict: Conflict = {
      table,
      id,
      local: { ...record, id, version_enregistrement: base ?? undefined },
      distant: out.stored,
      source: 'ecran',
      stocke: 'distant',
      versionStockee: out.stored ? Number(out.stored.version_enregistrement) || 0 : 0,
    };
    // Kept until settled: what this user typed must survive "Reporter" and a reload.
    if (!opts.training) await keepConflict(conflict).catch(() => undefined);
    reportConflicts([conflict]);
    return { ok: false, conflict, message: out.stored ? MSG_CONFLICT_SAVE : MSG_CONFLICT_DELETED };
  } catch (e) {
    return { ok: false, message: errorText(e) };
  }
}

/** Deletes records (each leaves a tombstone on the principal device). */
export async function removeRecords(table: string, ids: readonly string[], opts: RemoveOptions): Promise<RemoveResult> {
  if (ids.length === 0) return { ok: true };
  if (remote && !opts.training) return remote.remove(table, ids);
  try {
    await deleteRecords(table, ids, opts.user);
    return { ok: true };
  } catch (e) {
    return { ok: false, message: errorText(e) };
  }
}

/** One of several changes saved together (see `saveTogether`). */
export interface JointChange {
  table: string;
  record: Readonly<Record<string, unknown>>;
  base: number | null;
}

/**
 * Changes that belong together (a payment's cash movement and the stay it pays), each checked
 * against the version it started from. On the principal device they commit in one transaction:
 * a refusal or a failure of any leaves all as they were. A phone sends them to the server one
 * after the other, in the order given (so put first what must not be lost).
 */
export async function saveTogether(changes: readonly JointChange[], opts: SaveOptions): Promise<SaveResult[] | { ok: false; message: string; conflict?: Conflict }> {
  if (changes.some((c) => !isModuleTable(c.table))) return { ok: false, message: MSG_WRITE_FAILED };
  if (remote && !opts.training) {
    const done: SaveResult[] = [];
    for (const c of changes) {
      const out = await remote.save(c.table, c.record, c.base);
      if (!out.ok) return out;
      done.push(out);
    }
    return done;
  }
  try {
    const { writeJointly } = await import('./together');
    const out = await writeJointly(changes, opts.user, opts.training === true, opts.action);
    if (out.status === 'ecrit') return out.records.map((record) => ({ ok: true as const, record }));
    const c = changes[out.index];
    const id = String(c.record.id ?? '');
    const conflict: Conflict = {
      table: c.table,
      id,
      local: { ...c.record, id, version_enregistrement: c.base ?? undefined },
      distant: out.stored,
      source: 'ecran',
      stocke: 'distant',
      versionStockee: out.stored ? Number(out.stored.version_enregistrement) || 0 : 0,
    };
    reportConflicts([conflict]);
    return { ok: false, conflict, message: out.stored ? MSG_CONFLICT_SAVE : MSG_CONFLICT_DELETED };
  } catch (e) {
    return { ok: false, message: errorText(e) };
  }
}

/** The bill number of a stay (drawn once from the hotel's sequence); principal device only. */
export async function billNumber(table: string, id: string, opts: { user: string; training?: boolean }): Promise<{ numero: number; record: ModuleRecord }> {
  if (remote && !opts.training) throw new Error(MSG_PRINCIPAL_ONLY);
  const { drawBillNumber } = await import('./together');
  return drawBillNumber(table, id, opts.user, opts.training === true);
}

/** A setting and its journal line, both or neither; principal device only (the settings are its own). */
export async function saveSettingJournaled(cle: string, valeur: unknown, line: JournalLine): Promise<void> {
  if (remote) throw new Error(MSG_PRINCIPAL_ONLY);
  const { writeSettingJournaled } = await import('./together');
  await writeSettingJournaled(cle, valeur, line);
}

// ---- changes pulled from phones (principal device) ----------------------------------------

/** One change a phone sent, as the server hands it over. */
export interface PulledChange {
  op_uuid: string;
  type: string;
  table: string;
  record?: Readonly<Record<string, unknown>>;
  id?: string;
  /** The version the phone's edit started from; absent for a new record (and from older servers). */
  base_version?: number;
  utilisateur?: string;
}

export type PulledOutcome = 'ecrit' | 'deja' | 'conflit' | 'ignore';

/**
 * Applies one change from a phone through the write path: the envelope is this side's, the
 * operation is remembered in the same transaction (a change delivered again is skipped), and a
 * change based on an older version than the stored one, or on a deleted record, is kept as a
 * conflict for the owner to settle instead of overwriting.
 */
export async function applyPulledChange(m: PulledChange): Promise<PulledOutcome> {
  if (!isModuleTable(m.table) || !m.op_uuid) return 'ignore';
  const user = m.utilisateur || 'collab_wifi';
  if (m.type === 'delete') {
    if (typeof m.id !== 'string' || m.id === '') return 'ignore';
    return (await deleteRecords(m.table, [m.id], user, m.op_uuid)) > 0 ? 'ecrit' : 'deja';
  }
  if (m.type !== 'upsert' || !m.record || typeof m.record !== 'object') return 'ignore';
  const { version_enregistrement: _v, cree_le: _c, modifie_le: _m, est_formation: _f, op_uuid: _o, ...values } = m.record;
  const base = typeof m.base_version === 'number' && Number.isFinite(m.base_version) ? m.base_version : null;
  const out = await writeRecord(m.table, { ...values, op_uuid: m.op_uuid }, user, false, { base, remote: true, received: m.record });
  if (out.status === 'conflit') {
    reportConflicts([
      {
        table: m.table,
        id: String(m.record.id ?? ''),
        local: out.stored,
        distant: { ...m.record, op_uuid: m.op_uuid },
        source: 'wifi',
        versionStockee: out.stored ? Number(out.stored.version_enregistrement) || 0 : 0,
      },
    ]);
  }
  return out.status;
}

// ---- whole-table work (principal device) -----------------------------------------------------
// Backups, sync packages, conflict settlement and the example records also change module tables;
// they are reached through this door too, so that nothing outside the store writes a table.
export { loadExamples, eraseExamples } from './examples';
export { readModuleTables, settleConflict, type MergePlan, type MergeCounts, type RestoreResult, type SettleOutcome } from './bulk';
export { CLOSES_KEY, TRAINING_CLOSES_KEY, closesOf, mergeStoredCloses, readStoredCloses, replaceStoredCloses, writeDayClose, type DayCloseChange, type DayCloseOutcome, type StoredClose } from './cashCloses';
export { importRows, MSG_IMPORT_BUSY, MSG_IMPORT_ON_PRINCIPAL, closedDayRefusal, type ImportRow, type ImportRowRefusal, type ImportRowsOptions, type ImportRowsResult } from './importRows';

export const MSG_PRINCIPAL_ONLY = "Cette opération se fait sur l'ordinateur principal, qui garde les données de l'hôtel.";

/**
 * A backup's tables back in place, through the door: only the principal device holds the
 * hotel's tables (a phone's copy is the server's, rebuilt at its next snapshot).
 */
export function restoreBackupTables(payload: Readonly<Record<string, unknown>>, user: string): Promise<RestoreResult> {
  if (remote) return Promise.reject(new Error(MSG_PRINCIPAL_ONLY));
  return restoreAllTables(payload, user);
}

/** A received package merged into the hotel's tables, through the door (principal device only). */
export function mergePackageTables<C>(...args: Parameters<typeof mergeReceived<C>>): Promise<MergeCounts<C>> {
  if (remote) return Promise.reject(new Error(MSG_PRINCIPAL_ONLY));
  return mergeReceived<C>(...args);
}
