// The one local database: name, typed schema, upgrade steps by version, one connection per page,
// and the transaction helper every store function goes through.
import { openDB, type DBSchema, type IDBPDatabase, type IDBPTransaction, type StoreNames } from 'idb';
import { isModuleTable, MODULE_TABLES, MODULES, moduleIndexKeys } from '../domain/catalogue';
import { PACKAGE_ID } from '../domain/product';
import type { JournalEntry, ModuleRecord } from '../domain/types';

/** "orvela_" + the package identifier with every non-alphanumeric character replaced by "_". */
export const DB_NAME = 'orvela_' + PACKAGE_ID.replace(/[^A-Za-z0-9]/g, '_');

export const TABLE_COMPTES = 'comptes';
export const TABLE_PARAMETRES = 'parametres';
export const TABLE_JOURNAL = 'journal';
export const TABLE_META = 'meta';
export const TABLE_FORMATION = 'formation';

/** Journal entries by time (the chain itself runs in `seq` order). */
export const JOURNAL_ORDER_INDEX = 'horodatage_seq';
export const JOURNAL_SEQ_INDEX = 'seq';

/** The module tables by name; `MODULE_TABLES` of the catalogue lists the same five (a test holds them equal). */
export type ModuleTable = 'chambres_hotel' | 'sejours_passages' | 'reservations_hotel' | 'menage_chambres' | 'caisse_reception';

/** One row of `parametres` or `meta`. */
export interface KeyedRow {
  cle: string;
  valeur: unknown;
}

/** What the store itself relies on in an account row (the indexed members); screens keep the full shape. */
export interface StoredAccount {
  id: string;
  identifiant: string;
  role: string;
  actif: boolean;
}

interface ModuleTableSchema {
  key: string;
  value: ModuleRecord;
  indexes: Record<string, IDBValidKey>;
}

export interface NorvaneSchema extends DBSchema, Record<ModuleTable, ModuleTableSchema> {
  comptes: { key: string; value: StoredAccount; indexes: { identifiant: string; role: string; actif: IDBValidKey } };
  parametres: { key: string; value: KeyedRow };
  journal: {
    key: string;
    value: JournalEntry;
    indexes: { horodatage: string; action: string; cible: string; horodatage_seq: [string, number]; seq: number };
  };
  meta: { key: string; value: KeyedRow };
  formation: {
    key: string;
    value: { id: string } & Record<string, unknown>;
    indexes: { apprenant_id: string; module_id: string; etat: string };
  };
}

export type TableName = StoreNames<NorvaneSchema>;
export type Db = IDBPDatabase<NorvaneSchema>;
/** A transaction over some tables of the schema; `objectStore` of a table outside its scope throws. */
export type Tx<Mode extends IDBTransactionMode = 'readwrite'> = IDBPTransaction<NorvaneSchema, TableName[], Mode>;

/** The name of a module table, or the French error a caller shows for anything else. */
export function moduleTable(table: string): ModuleTable {
  if (!isModuleTable(table)) throw new Error(`Table inconnue : ${table}`);
  return table as ModuleTable;
}

/** Every module table, in catalogue order. */
export const MODULE_TABLE_NAMES: readonly ModuleTable[] = MODULE_TABLES.map(moduleTable);

export interface UpgradeStep {
  version: number;
  apply(db: Db, tx: Tx<'versionchange'>): void;
}

function createVersion1(db: Db): void {
  const comptes = db.createObjectStore(TABLE_COMPTES, { keyPath: 'id' });
  for (const k of ['identifiant', 'role', 'actif'] as const) comptes.createIndex(k, k);
  db.createObjectStore(TABLE_PARAMETRES, { keyPath: 'cle' });
  const journal = db.createObjectStore(TABLE_JOURNAL, { keyPath: 'id' });
  for (const k of ['horodatage', 'action', 'cible'] as const) journal.createIndex(k, k);
  journal.createIndex(JOURNAL_ORDER_INDEX, ['horodatage', 'seq']);
  journal.createIndex(JOURNAL_SEQ_INDEX, 'seq');
  db.createObjectStore(TABLE_META, { keyPath: 'cle' });
  const training = db.createObjectStore(TABLE_FORMATION, { keyPath: 'id' });
  for (const k of ['apprenant_id', 'module_id', 'etat'] as const) training.createIndex(k, k);
  for (const m of MODULES) {
    const store = db.createObjectStore(moduleTable(m.table), { keyPath: 'id' });
    for (const k of moduleIndexKeys(m)) store.createIndex(k, k);
  }
}

/**
 * The schema as a list of steps, oldest first. An installed copy at version n runs every step
 * above n, so a table or index added by a later step also reaches copies installed before it.
 * A step only adds; it never rewrites what an earlier step made.
 */
export const UPGRADE_STEPS: readonly UpgradeStep[] = [{ version: 1, apply: createVersion1 }];

export const DB_VERSION = UPGRADE_STEPS[UPGRADE_STEPS.length - 1].version;

/** Runs, in order, the steps above the version the database had. */
function runUpgradeSteps(steps: readonly UpgradeStep[], db: Db, oldVersion: number, tx: Tx<'versionchange'>): void {
  for (const step of steps) if (step.version > oldVersion) step.apply(db, tx);
}

/** Opens `name` at the version of the last step, upgrading through the steps it has not run yet. */
export function openWithSteps(
  name: string,
  steps: readonly UpgradeStep[],
  callbacks: { blocking?: () => void; terminated?: () => void } = {},
): Promise<Db> {
  return openDB<NorvaneSchema>(name, steps[steps.length - 1].version, {
    upgrade: (db, oldVersion, _newVersion, tx) => runUpgradeSteps(steps, db, oldVersion, tx),
    ...callbacks,
  });
}

let opening: Promise<Db> | null = null;
let opened = false;
const closeListeners = new Set<() => void>();

/** Called whenever the page's connection goes away, so anything cached from it is dropped too. */
export function onConnectionClosed(listener: () => void): void {
  closeListeners.add(listener);
}

function forgetConnection(): void {
  opening = null;
  for (const listener of closeListeners) listener();
}

/** The open database (schema created or upgraded on first use); the same connection for every caller. */
export function openDb(): Promise<Db> {
  if (!opening) {
    const p = openWithSteps(DB_NAME, UPGRADE_STEPS, {
      // Another page wants a newer schema (or deletes the base): let it, and reopen next time.
      blocking: () => void closeDb(),
      terminated: forgetConnection,
    });
    opening = p;
    // For the start-up bench: when the first connection of the page was ready.
    if (!opened) p.then(() => { if (!opened) { opened = true; performance.mark?.('orvela-db-open'); } }, () => undefined);
    p.catch(() => {
      if (opening === p) forgetConnection();
    });
  }
  return opening;
}

export async function closeDb(): Promise<void> {
  const p = opening;
  forgetConnection();
  if (!p) return;
  try {
    (await p).close();
  } catch {
    /* never opened: nothing to close */
  }
}

function abortQuietly(tx: { abort(): void }): void {
  try {
    tx.abort();
  } catch {
    /* already finished or aborted */
  }
}

type CommitHook = (tx: Tx<IDBTransactionMode>, tables: readonly TableName[]) => void;
const commitHooks = new Set<CommitHook>();

/** Called after every read-write transaction of `withTx` has committed (the in-memory tables patch themselves here). */
export function onReadWriteCommit(hook: CommitHook): void {
  commitHooks.add(hook);
}

/**
 * Runs `body` in one transaction over `tables` and resolves once that transaction has committed.
 * Whatever `body` throws aborts it, so nothing it wrote stays; the error is rethrown as is.
 */
export async function withTx<T, Mode extends IDBTransactionMode>(
  tables: TableName | readonly TableName[],
  mode: Mode,
  body: (tx: Tx<Mode>) => Promise<T>,
): Promise<T> {
  const db = await openDb();
  const names: TableName[] = typeof tables === 'string' ? [tables] : [...tables];
  const tx = db.transaction(names, mode);
  const done = tx.done;
  try {
    const result = await body(tx);
    await done;
    if (mode === 'readwrite') for (const hook of commitHooks) hook(tx as Tx<IDBTransactionMode>, names);
    return result;
  } catch (e) {
    abortQuietly(tx);
    await done.catch(() => undefined);
    throw e;
  }
}
