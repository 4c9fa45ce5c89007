// Rows of `comptes`, and the account changes stored together with their journal entry. What a
// change means (duplicates, roles, invitations) is decided by the caller; this only stores it.
import { TABLE_COMPTES, TABLE_JOURNAL, TABLE_META, TABLE_PARAMETRES, openDb, withTx, type KeyedRow, type StoredAccount } from './db';
import { appendJournalTx } from './journal';

/** The journal entry stored with a change. */
export interface JournalLine {
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
}

/** All accounts in the order of their `id`. */
export async function readAccounts<A extends StoredAccount>(): Promise<A[]> {
  const db = await openDb();
  return (await db.getAll(TABLE_COMPTES)) as A[];
}

export async function readAccount<A extends StoredAccount>(id: string): Promise<A | undefined> {
  const db = await openDb();
  return (await db.get(TABLE_COMPTES, id)) as A | undefined;
}

/**
 * Adds `account` unless `refuse` says so on the stored accounts, read inside the same write so two
 * additions in flight cannot both pass. With the account, the meta entry `meta.cle` becomes
 * `meta.next(its stored value)` and `line` is journalled: all stored or none.
 * Returns the new meta value, or null when refused (nothing stored).
 */
export function insertAccount<A extends StoredAccount, V>(
  account: A,
  refuse: (existing: A[]) => boolean,
  meta: { cle: string; next: (valeur: unknown) => V },
  line: JournalLine,
): Promise<{ valeur: V } | null> {
  return withTx([TABLE_COMPTES, TABLE_META, TABLE_JOURNAL], 'readwrite', async (tx) => {
    const comptes = tx.objectStore(TABLE_COMPTES);
    if (refuse((await comptes.getAll()) as A[])) return null;
    await comptes.put(account);
    const metaStore = tx.objectStore(TABLE_META);
    const valeur = meta.next((await metaStore.get(meta.cle))?.valeur);
    await metaStore.put({ cle: meta.cle, valeur });
    await appendJournalTx(tx, line.utilisateur, line.action, line.cible, line.details);
    return { valeur };
  });
}

/**
 * Adds the first account with a `parametres` row and `line`, all stored or none; returns false
 * (nothing stored) when any account already exists.
 */
export function insertFirstAccount(account: StoredAccount, parametre: KeyedRow, line: JournalLine): Promise<boolean> {
  return withTx([TABLE_COMPTES, TABLE_PARAMETRES, TABLE_JOURNAL], 'readwrite', async (tx) => {
    const comptes = tx.objectStore(TABLE_COMPTES);
    if ((await comptes.count()) > 0) return false;
    await comptes.put(account);
    await tx.objectStore(TABLE_PARAMETRES).put(parametre);
    await appendJournalTx(tx, line.utilisateur, line.action, line.cible, line.details);
    return true;
  });
}

/** What `decide` makes of the stored row: a result alone, or a result with the row to store and its entry. */
export type AccountChange<A, R> = { result: R } | { result: R; put: A; line: JournalLine };

/**
 * Reads the account `id` and stores what `decide` makes of it, in one transaction so the change
 * starts from the stored row, never from a stale copy.
 */
export function updateAccount<A extends StoredAccount, R>(id: string, decide: (row: A | undefined) => AccountChange<A, R>): Promise<R> {
  return withTx([TABLE_COMPTES, TABLE_JOURNAL], 'readwrite', async (tx) => {
    const comptes = tx.objectStore(TABLE_COMPTES);
    const change = decide((await comptes.get(id)) as A | undefined);
    if ('put' in change) {
      await comptes.put(change.put);
      await appendJournalTx(tx, change.line.utilisateur, change.line.action, change.line.cible, change.line.details);
    }
    return change.result;
  });
}
