// The one local database: name, schema version 1, tables and indexes, opened once per page.
import { openDB, type IDBPDatabase } from 'idb';
import { MODULES, moduleIndexKeys } from '../domain/catalogue';

/** "orvela_" + the package identifier with every non-alphanumeric character replaced by "_". */
export const DB_NAME = 'orvela_' + 'com.orvela.norvane'.replace(/[^A-Za-z0-9]/g, '_');
export const DB_VERSION = 1;

export const TABLE_COMPTES = 'comptes';
export const TABLE_PARAMETRES = 'parametres';
export const TABLE_JOURNAL = 'journal';
export const TABLE_META = 'meta';
export const TABLE_FORMATION = 'formation';

/** Journal entries by time (the chain itself runs in `seq` order). */
export const JOURNAL_ORDER_INDEX = 'horodatage_seq';
export const JOURNAL_SEQ_INDEX = 'seq';

export type Db = IDBPDatabase;

let opening: Promise<Db> | null = null;

function upgrade(db: Db): void {
  const comptes = db.createObjectStore(TABLE_COMPTES, { keyPath: 'id' });
  for (const k of ['identifiant', 'role', 'actif']) comptes.createIndex(k, k);
  db.createObjectStore(TABLE_PARAMETRES, { keyPath: 'cle' });
  const journal = db.createObjectStore(TABLE_JOURNAL, { keyPath: 'id' });
  for (const k of ['horodatage', 'action', 'cible']) journal.createIndex(k, k);
  journal.createIndex(JOURNAL_ORDER_INDEX, ['horodatage', 'seq']);
  journal.createIndex(JOURNAL_SEQ_INDEX, 'seq');
  db.createObjectStore(TABLE_META, { keyPath: 'cle' });
  const formation = db.createObjectStore(TABLE_FORMATION, { keyPath: 'id' });
  for (const k of ['apprenant_id', 'module_id', 'etat']) formation.createIndex(k, k);
  for (const m of MODULES) {
    const store = db.createObjectStore(m.table, { keyPath: 'id' });
    for (const k of moduleIndexKeys(m)) store.createIndex(k, k);
  }
}

/** The open database (schema created on first use); the same connection for every caller. */
export function openDb(): Promise<Db> {
  if (!opening) {
    const p = openDB(DB_NAME, DB_VERSION, {
      upgrade: (db, oldVersion) => {
        if (oldVersion === 0) upgrade(db);
      },
      // Another page wants a newer schema (or deletes the base): let it, and reopen next time.
      blocking: () => void closeDb(),
      terminated: () => {
        opening = null;
      },
    });
    opening = p;
    p.catch(() => {
      if (opening === p) opening = null;
    });
  }
  return opening;
}

export async function closeDb(): Promise<void> {
  const p = opening;
  opening = null;
  if (!p) return;
  try {
    (await p).close();
  } catch {
    /* never opened: nothing to close */
  }
}
