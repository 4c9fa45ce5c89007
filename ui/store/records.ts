// The write path and bulk deletion: each one read-write transaction over the module table,
// the journal and meta, so record, tombstone list and journal entry change together or not at all.
import type { ModuleRecord, Tombstone } from '../domain/types';
import { inMode } from '../domain/records';
import { randomUuid } from '../platform/crypto';
import { TABLE_JOURNAL, TABLE_META, moduleTable, openDb, withTx, type ModuleTable, type Tx } from './db';
import { addJournalEntryTx, readChainHeadTx } from './journal';
import { recordWrites } from './tableCache';
import { growingList, mergeTombstoneLists, noteTombstoneList, readTombstonesTx, tombstoneMayHold, writeTombstonesTx } from './tombstones';

function textOrNew(v: unknown): string {
  if (typeof v === 'string' && v !== '') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return randomUuid();
}

function storedVersion(r: ModuleRecord | undefined): number {
  const v = Number(r?.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? Math.trunc(v) : 0;
}

/**
 * Marks a queued request as observed: if the transaction aborts before it is awaited (a later
 * step threw), its rejection is expected and must not surface as an unhandled one.
 */
function queued<T>(p: Promise<T>): Promise<T> {
  p.catch(() => undefined);
  return p;
}

function inWriteTx<T>(table: ModuleTable, body: (tx: Tx) => Promise<T>): Promise<T> {
  return withTx([table, TABLE_JOURNAL, TABLE_META], 'readwrite', body);
}

/** The tombstone list as a save left it, and when the save looked. */
interface TombstonesLeft {
  list: Tombstone[];
  generation: number;
}

/**
 * Creates or changes one module record. Idempotent on `op_uuid`: a replayed write returns the
 * stored record untouched. Training writes neither journal nor touch the tombstone list.
 */
export async function upsertRecord(
  name: string,
  record: Readonly<Record<string, unknown>>,
  user: string,
  training = false,
): Promise<ModuleRecord> {
  const table = moduleTable(name);
  const now = new Date().toISOString();
  const id = textOrNew(record.id);
  const opUuid = textOrNew(record.op_uuid);
  const [saved, tombstonesLeft] = await inWriteTx(table, async (tx): Promise<[ModuleRecord, TombstonesLeft | null]> => {
    const store = tx.objectStore(table);
    // The list is read only when it may hold this record's pair (see tombstoneMayHold).
    const check = training ? null : tombstoneMayHold(table, id);
    // Every read is issued at once and every write is queued without waiting for the previous
    // one: requests of one transaction run in order, so this only saves round trips.
    const [stored, tombstones, head] = await Promise.all([
      store.get(id),
      check?.mayHold ? readTombstonesTx(tx) : null,
      training ? null : readChainHeadTx(tx),
    ]);
    if (stored && stored.op_uuid === opUuid) {
      recordWrites(tx, table, []);
      return [stored, null];
    }
    const version = storedVersion(stored) + 1;
    const next: ModuleRecord = {
      ...stored,
      ...record,
      id,
      op_uuid: opUuid,
      version_enregistrement: version,
      cree_le: typeof stored?.cree_le === 'string' && stored.cree_le ? stored.cree_le : now,
      modifie_le: now,
      est_exemple: (record.est_exemple ?? stored?.est_exemple) === true,
      est_formation: training,
    };
    const writes: Promise<unknown>[] = [queued(store.put(next))];
    let tombstonesLeft: TombstonesLeft | null = null;
    if (check && tombstones) {
      const at = tombstones.findIndex((t) => t.table === table && t.id === id);
      const left = at >= 0 ? tombstones.filter((_, i) => i !== at) : tombstones;
      if (at >= 0) writes.push(queued(writeTombstonesTx(tx, left)));
      tombstonesLeft = { list: left, generation: check.generation };
    }
    if (head) {
      const action = stored ? 'MODIFICATION' : 'CREATION';
      writes.push(addJournalEntryTx(tx, head, user, action, `${table}:${id}`, `version=${version}`).stored);
    }
    await Promise.all(writes);
    recordWrites(tx, table, [next]);
    return [next, tombstonesLeft];
  });
  if (tombstonesLeft) noteTombstoneList(tombstonesLeft.list, tombstonesLeft.generation);
  return saved;
}

/** Deletes the ids (missing ones ignored), leaves a tombstone for each; returns the number of ids given. */
export async function deleteRecords(name: string, ids: readonly string[], user: string): Promise<number> {
  const table = moduleTable(name);
  if (ids.length === 0) return 0;
  const deletedAt = new Date().toISOString();
  return growingList(() => inWriteTx(table, async (tx) => {
    const store = tx.objectStore(table);
    const deletions = ids.map((id) => queued(store.delete(id)));
    const [tombstones, head] = await Promise.all([readTombstonesTx(tx), readChainHeadTx(tx)]);
    const added: Tombstone[] = ids.map((id) => ({ table, id, deleted_at: deletedAt, deleted_by: user || 'proprietaire' }));
    await Promise.all([
      ...deletions,
      queued(writeTombstonesTx(tx, mergeTombstoneLists(tombstones, added))),
      addJournalEntryTx(tx, head, user, 'SUPPRESSION_GROUPEE', table, `nb=${ids.length}`).stored,
    ]);
    recordWrites(tx, table, [], ids);
    return ids.length;
  }));
}

/** Every row of a module table; with `formation` given, only training or only operational rows. */
export async function readTable(name: string, formation?: boolean): Promise<ModuleRecord[]> {
  const table = moduleTable(name);
  const db = await openDb();
  const rows = await db.getAll(table);
  return formation === undefined ? rows : rows.filter((r) => inMode(r, formation));
}

export async function readRecord(name: string, id: string): Promise<ModuleRecord | undefined> {
  const table = moduleTable(name);
  const db = await openDb();
  return db.get(table, id);
}
