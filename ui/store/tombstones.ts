// Deletion markers kept under meta "tombstones_sync": insertion order, one per (table, id), newest 2000.
import { isModuleTable } from '../domain/catalogue';
import type { Tombstone } from '../domain/types';
import { MODULE_TABLE_NAMES, TABLE_JOURNAL, TABLE_META, moduleTable, onConnectionClosed, openDb, withTx, type Tx } from './db';
import { appendJournalTx } from './journal';
import { recordWrites } from './tableCache';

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

// Which pairs the stored list holds, as this page last read it, so that a save can skip reading
// the whole list (up to 2000 entries) when its own pair is certainly not in it. A stale "present"
// only costs a read; a stale "absent" would leave a tombstone on a live record, so whatever may
// add to the list (`growingList` here, a write in another page of the origin, a new connection)
// makes the answer unknown until the next save has read the list again.
let knownPairs: Set<string> | null = null;
let growing = 0;
let generation = 0;

function forgetKnownPairs(): void {
  knownPairs = null;
  generation++;
}

const CHANNEL = 'orvela-tombstones';
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(CHANNEL) : null;
if (channel) {
  channel.onmessage = forgetKnownPairs;
  // Node's channel would keep a test process alive; browsers have no unref.
  (channel as BroadcastChannel & { unref?: () => void }).unref?.();
}
onConnectionClosed(forgetKnownPairs);

/**
 * Asked inside a save's transaction before its first await, so every writer that adds to the
 * list and committed before it is seen: false only when the pair is certainly not in the list.
 * `generation` goes back to `noteTombstoneList` with what the save read.
 */
export function tombstoneMayHold(table: string, id: string): { mayHold: boolean; generation: number } {
  const mayHold = growing > 0 || knownPairs === null || knownPairs.has(pairKey({ table, id }));
  return { mayHold, generation };
}

/** After a save that read (and perhaps rewrote) the list has committed: the list it left. */
export function noteTombstoneList(list: readonly Tombstone[], since: number): void {
  if (growing === 0 && generation === since) knownPairs = new Set(list.map(pairKey));
}

/**
 * Runs a change that may add to the list; every writer that adds goes through here. From its
 * start the list is unknown; a save that read it meanwhile, before or after the change, never
 * installs what it read (the generation moves at both ends), so the next save reads it again.
 */
export async function growingList<T>(change: () => Promise<T>): Promise<T> {
  growing++;
  forgetKnownPairs();
  try {
    return await change();
  } finally {
    growing--;
    forgetKnownPairs();
    channel?.postMessage('changed');
  }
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
  return growingList(() =>
    withTx(TABLE_META, 'readwrite', async (tx) => {
      const merged = mergeTombstoneLists(await readTombstonesTx(tx), list);
      await writeTombstonesTx(tx, merged);
      return merged;
    }),
  );
}

/**
 * Tombstones received from another device: each one naming a local module record deletes it,
 * whatever its version; the whole list (other tables included) joins the local list.
 * Returns the number of local records deleted.
 */
export async function applyReceivedTombstones(list: readonly Tombstone[], user: string): Promise<number> {
  if (!Array.isArray(list) || list.length === 0) return 0;
  const tables = [...MODULE_TABLE_NAMES, TABLE_META, TABLE_JOURNAL] as const;
  return growingList(() => withTx(tables, 'readwrite', (tx) => applyReceivedTombstonesTx(tx, list, user)));
}

/**
 * The same inside the caller's transaction, which must span every module table, meta and the
 * journal, and run inside `growingList`.
 */
export async function applyReceivedTombstonesTx(tx: Tx, list: readonly Tombstone[], user: string): Promise<number> {
  if (!Array.isArray(list) || list.length === 0) return 0;
  let deleted = 0;
  const removed = new Map<string, string[]>(MODULE_TABLE_NAMES.map((name) => [name, []]));
  for (const t of list) {
    if (!isTombstoneLike(t) || typeof t.table !== 'string' || !isModuleTable(t.table)) continue;
    if (typeof t.id !== 'string' || t.id === '') continue;
    const store = tx.objectStore(moduleTable(t.table));
    if ((await store.getKey(t.id)) === undefined) continue;
    await store.delete(t.id);
    removed.get(t.table)?.push(t.id);
    deleted++;
  }
  for (const [name, ids] of removed) recordWrites(tx, name, [], ids);
  await writeTombstonesTx(tx, mergeTombstoneLists(await readTombstonesTx(tx), list));
  if (deleted > 0) await appendJournalTx(tx, user, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${deleted}`);
  return deleted;
}
