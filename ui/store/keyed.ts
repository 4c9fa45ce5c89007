// Entries of `parametres` and `meta`: one row per key, { cle, valeur }.
import { openDb, TABLE_META, TABLE_PARAMETRES } from './db';

async function readValeur<T>(table: string, cle: string): Promise<T | undefined> {
  const db = await openDb();
  const row = (await db.get(table, cle)) as { valeur?: T } | undefined;
  return row?.valeur;
}

async function writeValeur(table: string, cle: string, valeur: unknown): Promise<void> {
  const db = await openDb();
  await db.put(table, { cle, valeur });
}

export const readParametre = <T = unknown>(cle: string): Promise<T | undefined> => readValeur<T>(TABLE_PARAMETRES, cle);
export const writeParametre = (cle: string, valeur: unknown): Promise<void> => writeValeur(TABLE_PARAMETRES, cle, valeur);
export const readMeta = <T = unknown>(cle: string): Promise<T | undefined> => readValeur<T>(TABLE_META, cle);
export const writeMeta = (cle: string, valeur: unknown): Promise<void> => writeValeur(TABLE_META, cle, valeur);
