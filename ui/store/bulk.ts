// Bulk writes that keep each record's own envelope (backup restore, received sync packages,
// conflict resolution). Each runs in ONE read-write transaction: a failure anywhere leaves every
// table, the identity, the tombstone list and the journal as they were. Rows go in slices, each
// awaited, so the page keeps a turn between slices while the transaction stays open.
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord, Tombstone } from '../domain/types';
import { MODULE_TABLE_NAMES, TABLE_JOURNAL, TABLE_META, TABLE_PARAMETRES, moduleTable, withTx, type ModuleTable, type Tx } from './db';
import { recordTableReplaced, recordWrites } from './tableCache';
import { appendJournalTx } from './journal';
import { applyReceivedTombstonesTx, growingList, mergeTombstoneLists, readTombstonesTx, writeTombstonesTx } from './tombstones';
import { dropConflictTx } from './conflictsStore';
import { CLOSES_KEY, restoreClosesTx } from './cashCloses';

const SLICE = 200;

export interface RestoreResult {
  tablesRestaurees: number;
  lignesRestaurees: number;
  structure: Record<string, unknown> | null;
}

function observed<T>(p: Promise<T>): Promise<T> {
  p.catch(() => undefined);
  return p;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Stores the rows as they are, in awaited slices. */
async function putRowsTx(tx: Tx, table: ModuleTable, rows: readonly ModuleRecord[]): Promise<void> {
  const store = tx.objectStore(table);
  for (let i = 0; i < rows.length; i += SLICE) {
    await Promise.all(rows.slice(i, i + SLICE).map((r) => observed(store.put(r))));
  }
}

/**
 * Records written back by id are live again: their tombstones go, as the write path does, or the
 * next sync package would delete them on the other device. Training rows never touch the list.
 */
export async function dropTombstonesTx(tx: Tx, written: ReadonlyMap<string, readonly ModuleRecord[]>): Promise<void> {
  const live = new Set<string>();
  for (const [table, rows] of written) for (const r of rows) if (r.est_formation !== true) live.add(`${table}|${r.id}`);
  if (live.size === 0) return;
  const list = await readTombstonesTx(tx);
  const left = list.filter((t) => !live.has(`${t.table}|${t.id}`));
  if (left.length !== list.length) await writeTombstonesTx(tx, left);
}

/** Every row of every module table (training rows included), read in one transaction. */
export async function readModuleTables(): Promise<Map<string, ModuleRecord[]>> {
  return withTx(MODULE_TABLE_NAMES, 'readonly', async (tx) => {
    const all = await Promise.all(MODULE_TABLE_NAMES.map((t) => tx.objectStore(t).getAll()));
    return new Map(MODULE_TABLE_NAMES.map((t, i): [string, ModuleRecord[]] => [t, all[i]]));
  });
}

/**
 * Replaces, in catalogue order, each module table the payload holds as an array, stores its
 * `structure` object as the organisation identity, puts back the closed cash days it holds and
 * journals RESTAURATION_SAUVEGARDE, all in one
 * transaction. Rows go back as they were saved (same ids, envelopes and versions).
 */
export async function restoreAllTables(payload: Readonly<Record<string, unknown>>, user: string): Promise<RestoreResult> {
  const tables = [...MODULE_TABLE_NAMES, TABLE_PARAMETRES, TABLE_META, TABLE_JOURNAL] as const;
  return withTx(tables, 'readwrite', async (tx) => {
    // Tables the payload leaves out stay as they are: said here, so they are not read again.
    for (const t of MODULE_TABLE_NAMES) recordWrites(tx, t, []);
    const written = new Map<string, readonly ModuleRecord[]>();
    let rows = 0;
    for (const m of MODULES) {
      const data = payload[m.table];
      if (!Array.isArray(data)) continue;
      const table = moduleTable(m.table);
      await tx.objectStore(table).clear();
      await putRowsTx(tx, table, data as ModuleRecord[]);
      recordTableReplaced(tx, table);
      written.set(table, data as ModuleRecord[]);
      rows += data.length;
    }
    const structure = isObject(payload.structure) ? payload.structure : null;
    if (structure) await tx.objectStore(TABLE_PARAMETRES).put({ cle: 'structure', valeur: structure });
    await restoreClosesTx(tx, payload[CLOSES_KEY]);
    await dropTombstonesTx(tx, written);
    await appendJournalTx(tx, user, 'RESTAURATION_SAUVEGARDE', 'base_locale', `tables=${written.size};lignes=${rows}`);
    return { tablesRestaurees: written.size, lignesRestaurees: rows, structure };
  });
}

/** What a received table does to the local one, decided by the caller from both sides. */
export interface MergePlan<C> {
  added: readonly ModuleRecord[];
  replaced: readonly ModuleRecord[];
  conflicts: readonly C[];
}

export interface MergeCounts<C> {
  ajoutes: number;
  misAJour: number;
  supprimes: number;
  conflits: C[];
}

/**
 * Applies received tombstones, then, per module table the caller gives rows for (catalogue
 * order), writes the added and replaced records the plan picks from the local rows, as they are.
 * One transaction: a failure writes nothing.
 */
export async function mergeReceived<C>(
  received: ReadonlyMap<string, readonly ModuleRecord[]>,
  tombstones: readonly Tombstone[],
  user: string,
  plan: (table: ModuleTable, local: readonly ModuleRecord[], incoming: readonly ModuleRecord[]) => MergePlan<C>,
): Promise<MergeCounts<C>> {
  const tables = [...MODULE_TABLE_NAMES, TABLE_META, TABLE_JOURNAL] as const;
  return growingList(() =>
    withTx(tables, 'readwrite', async (tx) => {
      for (const t of MODULE_TABLE_NAMES) recordWrites(tx, t, []);
      const supprimes = tombstones.length > 0 ? await applyReceivedTombstonesTx(tx, tombstones, user) : 0;
      const out: MergeCounts<C> = { ajoutes: 0, misAJour: 0, supprimes, conflits: [] };
      const written = new Map<string, readonly ModuleRecord[]>();
      for (const table of MODULE_TABLE_NAMES) {
        const incoming = received.get(table);
        if (!incoming) continue;
        const local = await tx.objectStore(table).getAll();
        const p = plan(table, local, incoming);
        await putRowsTx(tx, table, p.added);
        await putRowsTx(tx, table, p.replaced);
        written.set(table, [...p.added, ...p.replaced]);
        recordWrites(tx, table, [...p.added, ...p.replaced]);
        out.ajoutes += p.added.length;
        out.misAJour += p.replaced.length;
        out.conflits.push(...p.conflicts);
      }
      await dropTombstonesTx(tx, written);
      return out;
    }),
  );
}

export type SettleOutcome = { status: 'ecrit' } | { status: 'change'; stored: ModuleRecord | null };

function versionNumber(r: Readonly<Record<string, unknown>> | null | undefined): number {
  const v = Number(r?.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? Math.trunc(v) : 0;
}

/**
 * Stores a settled conflict's kept copy over the row and journals the choice, together, and the
 * conflict leaves the kept list. `kept` null keeps the record deleted (its tombstone stays).
 * Nothing is written when the stored row is no longer the one the conflict was found against
 * (`expected`, 0 for none): the caller shows the conflict again with the row as it is now.
 */
export async function settleConflict(
  name: string,
  id: string,
  kept: ModuleRecord | null,
  expected: number,
  user: string,
  action: string,
): Promise<SettleOutcome> {
  const table = moduleTable(name);
  return growingList(() =>
    withTx([table, TABLE_META, TABLE_JOURNAL], 'readwrite', async (tx): Promise<SettleOutcome> => {
      const store = tx.objectStore(table);
      const stored = await store.get(id);
      if (versionNumber(stored) !== expected) {
        recordWrites(tx, table, []);
        return { status: 'change', stored: stored ?? null };
      }
      if (kept) {
        await store.put(kept);
        recordWrites(tx, table, [kept]);
        await dropTombstonesTx(tx, new Map([[table, [kept]]]));
      } else if (stored) {
        // The deletion chosen: the record goes, with its tombstone, as any deletion.
        await store.delete(id);
        recordWrites(tx, table, [], [id]);
        const t: Tombstone = { table, id, deleted_at: new Date().toISOString(), deleted_by: user, version: versionNumber(stored) };
        await writeTombstonesTx(tx, mergeTombstoneLists(await readTombstonesTx(tx), [t]));
      } else recordWrites(tx, table, []);
      await dropConflictTx(tx, { table, id });
      await appendJournalTx(tx, user, action, `${table}:${id}`, `version=${kept?.version_enregistrement ?? expected}`);
      return { status: 'ecrit' };
    }),
  );
}

/** Stores a settled conflict's record over the existing row and journals the choice, together. */
export async function writeResolution(name: string, record: ModuleRecord, user: string, action: string): Promise<void> {
  const table = moduleTable(name);
  await withTx([table, TABLE_META, TABLE_JOURNAL], 'readwrite', async (tx) => {
    await tx.objectStore(table).put(record);
    recordWrites(tx, table, [record]);
    await dropTombstonesTx(tx, new Map([[table, [record]]]));
    await dropConflictTx(tx, { table, id: record.id });
    await appendJournalTx(tx, user, action, `${table}:${record.id}`, `version=${record.version_enregistrement}`);
  });
}
