// The write path and bulk deletion: each one read-write transaction over the module table,
// the journal and meta, so record, tombstone list and journal entry change together or not at all.
import type { ModuleRecord, Tombstone } from '../domain/types';
import { inMode } from '../domain/records';
import { randomUuid } from '../platform/crypto';
import { TABLE_JOURNAL, TABLE_META, moduleTable, openDb, withTx, type ModuleTable, type Tx } from './db';
import { addJournalEntryTx, readChainHeadTx } from './journal';
import { recordWrites } from './tableCache';
import { growingList, mergeTombstoneLists, noteTombstoneList, readTombstonesTx, tombstoneMayHold, writeTombstonesTx } from './tombstones';
import { readAppliedOpsTx, rememberAppliedTx } from './appliedOps';
import { keepConflictTx } from './conflictsStore';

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
export interface TombstonesLeft {
  list: Tombstone[];
  generation: number;
}

/** What a write asks besides the record: the version it started from. */
export interface WriteCheck {
  /**
   * The version the change was based on. A stored row of a higher version refuses the write, and
   * so does a tombstone when no row is stored: the change comes back as a conflict instead of
   * overwriting a newer record or bringing a deleted one back. Absent or null: a new record, or a
   * change made from the row just read; nothing is checked.
   */
  base?: number | null;
  /**
   * A change made on another device (a phone): the envelope is this side's (its `est_exemple`
   * may only clear the mark, never set it), and `op_uuid` is remembered in the applied list so
   * that a change delivered again is never applied twice.
   */
  remote?: boolean;
  /** With `remote`: the change as received, kept as the other side of a conflict. */
  received?: Readonly<Record<string, unknown>>;
  /** The journal entry's action instead of CREATION / MODIFICATION (a named front-desk step). */
  action?: string;
}

export type WriteOutcome =
  | { status: 'ecrit'; record: ModuleRecord }
  /** Already applied (same `op_uuid`): nothing changed. */
  | { status: 'deja'; record: ModuleRecord | null }
  /** Refused: the stored row (null when deleted) is newer than the change's base. */
  | { status: 'conflit'; stored: ModuleRecord | null; tombstone: Tombstone | null };

/** The conflict error `upsertRecord` throws for a refused write. */
export class VersionConflict extends Error {
  constructor(readonly stored: ModuleRecord | null) {
    super(stored ? 'Conflit de version : cette fiche a été modifiée entre-temps.' : 'Conflit : cette fiche a été supprimée entre-temps.');
  }
}

/**
 * Creates or changes one module record. Idempotent on `op_uuid`: a replayed write returns the
 * stored record untouched. Training writes neither journal nor touch the tombstone list. A write
 * based on an older version than the stored one throws `VersionConflict`.
 */
export async function upsertRecord(
  name: string,
  record: Readonly<Record<string, unknown>>,
  user: string,
  training = false,
  check: WriteCheck = {},
): Promise<ModuleRecord> {
  const out = await writeRecord(name, record, user, training, check);
  if (out.status === 'conflit') throw new VersionConflict(out.stored);
  if (out.status === 'deja') return out.record ?? (record as ModuleRecord);
  return out.record;
}

const hasBase = (check: WriteCheck): check is WriteCheck & { base: number } => typeof check.base === 'number' && Number.isFinite(check.base);

/** The envelope marks a change from another device may carry: it may clear `est_exemple`, never set it. */
function exampleMark(record: Readonly<Record<string, unknown>>, stored: ModuleRecord | undefined, remote: boolean): boolean {
  if (remote) return stored?.est_exemple === true && record.est_exemple !== false;
  return (record.est_exemple ?? stored?.est_exemple) === true;
}

/** The write path as a result: written, already applied, or refused as a conflict. */
export async function writeRecord(
  name: string,
  record: Readonly<Record<string, unknown>>,
  user: string,
  training = false,
  check: WriteCheck = {},
): Promise<WriteOutcome> {
  const table = moduleTable(name);
  const [out, tombstonesLeft] = await inWriteTx(table, (tx) => writeRecordTx(tx, table, record, user, training, check));
  if (tombstonesLeft) noteTombstoneList(tombstonesLeft.list, tombstonesLeft.generation);
  return out;
}

/**
 * The write path's step inside the caller's read-write transaction (over the module table, the
 * journal and meta), for changes of several records that must commit together. The caller passes
 * the tombstone list left to `noteTombstoneList` once the transaction has committed.
 */
export async function writeRecordTx(
  tx: Tx,
  table: ModuleTable,
  record: Readonly<Record<string, unknown>>,
  user: string,
  training: boolean,
  check: WriteCheck,
): Promise<[WriteOutcome, TombstonesLeft | null]> {
  const now = new Date().toISOString();
  const id = textOrNew(record.id);
  const opUuid = textOrNew(record.op_uuid);
  const remote = check.remote === true;
  {
    const store = tx.objectStore(table);
    // The list is read only when it may hold this record's pair (see tombstoneMayHold).
    const mayHold = training ? null : tombstoneMayHold(table, id);
    // Every read is issued at once and every write is queued without waiting for the previous
    // one: requests of one transaction run in order, so this only saves round trips.
    const [stored, tombstones, head, applied] = await Promise.all([
      store.get(id),
      mayHold?.mayHold || (hasBase(check) && !training) ? readTombstonesTx(tx) : null,
      training ? null : readChainHeadTx(tx),
      remote ? readAppliedOpsTx(tx) : null,
    ]);
    if ((stored && stored.op_uuid === opUuid) || applied?.includes(opUuid)) {
      recordWrites(tx, table, []);
      return [{ status: 'deja', record: stored ?? null }, null];
    }
    if (hasBase(check)) {
      const tombstone = stored ? null : (tombstones?.find((t) => t.table === table && t.id === id) ?? null);
      if ((stored && storedVersion(stored) > check.base) || tombstone) {
        recordWrites(tx, table, []);
        if (applied) {
          // Confirmed to the server with the rest: what the phone typed is kept here until settled.
          const distant = { ...(check.received ?? record), id, op_uuid: opUuid } as ModuleRecord;
          await Promise.all([
            rememberAppliedTx(tx, applied, opUuid),
            keepConflictTx(tx, { table, id, local: stored ?? null, distant, source: 'wifi', versionStockee: storedVersion(stored) }),
          ]);
        }
        return [{ status: 'conflit', stored: stored ?? null, tombstone }, null];
      }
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
      est_exemple: exampleMark(record, stored, remote),
      est_formation: training,
    };
    const writes: Promise<unknown>[] = [queued(store.put(next))];
    let tombstonesLeft: TombstonesLeft | null = null;
    if (mayHold && tombstones) {
      const at = tombstones.findIndex((t) => t.table === table && t.id === id);
      const left = at >= 0 ? tombstones.filter((_, i) => i !== at) : tombstones;
      if (at >= 0) writes.push(queued(writeTombstonesTx(tx, left)));
      tombstonesLeft = { list: left, generation: mayHold.generation };
    }
    if (head) {
      const action = check.action || (stored ? 'MODIFICATION' : 'CREATION');
      writes.push(addJournalEntryTx(tx, head, user, action, `${table}:${id}`, `version=${version}`).stored);
    }
    if (applied) writes.push(rememberAppliedTx(tx, applied, opUuid));
    await Promise.all(writes);
    recordWrites(tx, table, [next]);
    return [{ status: 'ecrit', record: next }, tombstonesLeft];
  }
}

/**
 * Deletes the ids (missing ones ignored), leaves a tombstone for each; returns the number of ids
 * given. Each tombstone also keeps the version the record had (`version`), so that a copy received
 * later can tell a stale copy from an edit made after the deletion. With `remoteOp`, the change
 * came from another device: skipped when that operation was already applied, remembered otherwise.
 */
export async function deleteRecords(name: string, ids: readonly string[], user: string, remoteOp?: string): Promise<number> {
  const table = moduleTable(name);
  if (ids.length === 0) return 0;
  const deletedAt = new Date().toISOString();
  return growingList(() => inWriteTx(table, async (tx) => {
    const store = tx.objectStore(table);
    const [rows, tombstones, head, applied] = await Promise.all([
      Promise.all(ids.map((id) => store.get(id))),
      readTombstonesTx(tx),
      readChainHeadTx(tx),
      remoteOp ? readAppliedOpsTx(tx) : null,
    ]);
    if (remoteOp && applied?.includes(remoteOp)) {
      recordWrites(tx, table, []);
      return 0;
    }
    const deletions = ids.map((id) => queued(store.delete(id)));
    const added: Tombstone[] = ids.map((id, i) => {
      const t: Tombstone = { table, id, deleted_at: deletedAt, deleted_by: user || 'proprietaire' };
      if (rows[i]) t.version = storedVersion(rows[i]);
      return t;
    });
    await Promise.all([
      ...deletions,
      queued(writeTombstonesTx(tx, mergeTombstoneLists(tombstones, added))),
      addJournalEntryTx(tx, head, user, 'SUPPRESSION_GROUPEE', table, `nb=${ids.length}`).stored,
      ...(applied && remoteOp ? [rememberAppliedTx(tx, applied, remoteOp)] : []),
    ]);
    recordWrites(tx, table, [], ids);
    return ids.length;
  }));
}

/** Every row of a module table; with `training` given, only training or only operational rows. */
export async function readTable(name: string, training?: boolean): Promise<ModuleRecord[]> {
  const table = moduleTable(name);
  const db = await openDb();
  const rows = await db.getAll(table);
  return training === undefined ? rows : rows.filter((r) => inMode(r, training));
}

export async function readRecord(name: string, id: string): Promise<ModuleRecord | undefined> {
  const table = moduleTable(name);
  const db = await openDb();
  return db.get(table, id);
}
