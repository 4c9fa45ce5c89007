// Entries of `parametres` and `meta`: one row per key, { cle, valeur }.
import { openDb, TABLE_META, TABLE_PARAMETRES } from './db';

type KeyedTable = typeof TABLE_PARAMETRES | typeof TABLE_META;

async function readValeur<T>(table: KeyedTable, cle: string): Promise<T | undefined> {
  const db = await openDb();
  const row = await db.get(table, cle);
  return row?.valeur as T | undefined;
}

async function writeValeur(table: KeyedTable, cle: string, valeur: unknown): Promise<void> {
  const db = await openDb();
  await db.put(table, { cle, valeur });
}

export const readParametre = <T = unknown>(cle: string): Promise<T | undefined> => readValeur<T>(TABLE_PARAMETRES, cle);
export const writeParametre = (cle: string, valeur: unknown): Promise<void> => writeValeur(TABLE_PARAMETRES, cle, valeur);
export const readMeta = <T = unknown>(cle: string): Promise<T | undefined> => readValeur<T>(TABLE_META, cle);
export const writeMeta = (cle: string, valeur: unknown): Promise<void> => writeValeur(TABLE_META, cle, valeur);
