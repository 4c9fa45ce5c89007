// Deletion markers kept under meta "tombstones_sync": insertion order, one per (table, id), newest 2000.
import { isModuleTable } from '../domain/catalogue';
import type { Tombstone } from '../domain/types';
import { MODULE_TABLE_NAMES, TABLE_JOURNAL, TABLE_META, moduleTable, openDb, withTx, type Tx } from './db';
import { appendJournalTx } from './journal';

export const TOMBSTONES_KEY = 'tombstones_sync';
export const TOMBSTONE_LIMIT = 2000;

const pairKey = (t: Pick<Tombstone, 'table' | 'id'>): string => `${t.table}\u0000${t.id}`;

function isTombstoneLike(v: unknown): v is Tombstone {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The stored list; a missing entry or a value that is not an array reads as empty. */
export function tombstoneListOf(valeur: unknown): Tombstone[] {
  return Array.isArray(valeur) ? valeur.filter(isTombstoneLike) : [];
}

/** Puts each given tombstone into the list (a known pair keeps its place), keeps the newest 2000. */
export function mergeTombstoneLists(current: readonly Tombstone[], added: readonly Tombstone[]): Tombstone[] {
  const map = new Map<string, Tombstone>();
  for (const t of current) map.set(pairKey(t), t);
  for (const t of Array.isArray(added) ? added : []) if (isTombstoneLike(t)) map.set(pairKey(t), t);
  const all = [...map.values()];
  return all.length > TOMBSTONE_LIMIT ? all.slice(all.length - TOMBSTONE_LIMIT) : all;
}

export async function readTombstonesTx(tx: Tx<'readwrite' | 'readonly'>): Promise<Tombstone[]> {
  const row = await tx.objectStore(TABLE_META).get(TOMBSTONES_KEY);
  return tombstoneListOf(row?.valeur);
}

export async function writeTombstonesTx(tx: Tx, list: readonly Tombstone[]): Promise<void> {
  await tx.objectStore(TABLE_META).put({ cle: TOMBSTONES_KEY, valeur: list });
}

export async function readTombstones(): Promise<Tombstone[]> {
  const db = await openDb();
  const row = await db.get(TABLE_META, TOMBSTONES_KEY);
  return tombstoneListOf(row?.valeur);
}

export function mergeTombstones(list: readonly Tombstone[]): Promise<Tombstone[]> {
  return withTx(TABLE_META, 'readwrite', async (tx) => {
    const merged = mergeTombstoneLists(await readTombstonesTx(tx), list);
    await writeTombstonesTx(tx, merged);
    return merged;
  });
}

/**
 * Tombstones received from another device: each one naming a local module record deletes it,
 * whatever its version; the whole list (other tables included) joins the local list.
 * Returns the number of local records deleted.
 */
export async function applyReceivedTombstones(list: readonly Tombstone[], user: string): Promise<number> {
  if (!Array.isArray(list) || list.length === 0) return 0;
  return withTx([...MODULE_TABLE_NAMES, TABLE_META, TABLE_JOURNAL], 'readwrite', async (tx) => {
    let deleted = 0;
    for (const t of list) {
      if (!isTombstoneLike(t) || typeof t.table !== 'string' || !isModuleTable(t.table)) continue;
      if (typeof t.id !== 'string' || t.id === '') continue;
      const store = tx.objectStore(moduleTable(t.table));
      if ((await store.getKey(t.id)) === undefined) continue;
      await store.delete(t.id);
      deleted++;
    }
    await writeTombstonesTx(tx, mergeTombstoneLists(await readTombstonesTx(tx), list));
    if (deleted > 0) await appendJournalTx(tx, user, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${deleted}`);
    return deleted;
  });
}
