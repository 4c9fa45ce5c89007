// The cash desk's day closes, kept in meta (the hotel's books under one key, training under its
// own, so a trainee's close never touches the real list), and the one transaction that closes or
// reopens a day: the movements' new status, the close list and the journal entries are written
// together or not at all. Each movement is checked against the version it was read at, as any
// save through the record source is, and the rows written are reported to the change feed.
import type { ModuleRecord } from '../domain/types';
import { randomUuid } from '../platform/crypto';
import { TABLE_JOURNAL, TABLE_META, openDb, withTx, type ModuleTable, type Tx } from './db';
import { addJournalEntryTx, readChainHeadTx, type ChainHead } from './journal';
import { recordWrites } from './tableCache';

export const CLOSES_KEY = 'clotures_caisse';
export const TRAINING_CLOSES_KEY = 'clotures_caisse_formation';
/** Days reopened here and when: a received copy of an older close of such a day is not taken back. */
export const REOPENED_KEY = 'reouvertures_caisse';
const REOPENED_LIMIT = 1000;
const CAISSE: ModuleTable = 'caisse_reception';

/** A close as kept: its day ("JJ/MM/AAAA") and whatever figures the front desk put with it. */
export type StoredClose = { jour: string } & Record<string, unknown>;

export const closesKey = (training: boolean): string => (training ? TRAINING_CLOSES_KEY : CLOSES_KEY);

/** The entries of a stored list that name a day; anything else is left out. */
export function closesOf(v: unknown): StoredClose[] {
  if (!Array.isArray(v)) return [];
  return v.filter((c): c is StoredClose => typeof c === 'object' && c !== null && !Array.isArray(c) && typeof (c as StoredClose).jour === 'string');
}

export async function readStoredCloses(training = false): Promise<StoredClose[]> {
  const db = await openDb();
  return closesOf((await db.get(TABLE_META, closesKey(training)))?.valeur);
}

/** Replaces the whole list (a restored backup brings its own). */
export async function replaceStoredCloses(list: readonly StoredClose[], training = false): Promise<void> {
  const db = await openDb();
  await db.put(TABLE_META, { cle: closesKey(training), valeur: closesOf(list) });
}

/**
 * A backup's closes put back inside the restore's own transaction, so that tables and closes come
 * back together or not at all; a backup made before the closes travelled leaves the list as it is.
 */
export async function restoreClosesTx(tx: Tx, member: unknown): Promise<void> {
  if (!Array.isArray(member)) return;
  await tx.objectStore(TABLE_META).put({ cle: CLOSES_KEY, valeur: closesOf(member) });
}

/** Adds the received closes of days this list lacks, or closed later than the close it holds. */
export async function mergeStoredCloses(received: readonly StoredClose[]): Promise<number> {
  const incoming = closesOf(received);
  if (incoming.length === 0) return 0;
  return withTx(TABLE_META, 'readwrite', async (tx) => {
    const meta = tx.objectStore(TABLE_META);
    const [row, reopenedRow] = await Promise.all([meta.get(CLOSES_KEY), meta.get(REOPENED_KEY)]);
    const list = closesOf(row?.valeur);
    const reopened = closesOf(reopenedRow?.valeur);
    let changed = 0;
    for (const c of incoming) {
      if (reopened.some((r) => r.jour === c.jour && String(r.le ?? '') >= String(c.le ?? ''))) continue;
      const at = list.findIndex((x) => x.jour === c.jour);
      if (at < 0) list.push(c);
      else if (String(c.le ?? '') > String(list[at].le ?? '')) list[at] = c;
      else continue;
      changed++;
    }
    if (changed > 0) await meta.put({ cle: CLOSES_KEY, valeur: list });
    return changed;
  });
}

export interface DayCloseChange {
  /** The day as the list keys it ("JJ/MM/AAAA"). */
  jour: string;
  training: boolean;
  /** Movements whose status changes, each with the version it was read at (null: not checked). */
  movements: readonly { id: string; base: number | null }[];
  statut: string;
  /** The close kept for the day; null takes the day's close out of the list (a reopening). */
  close: StoredClose | null;
  /** Whether the day must already be closed (a reopening) or not (a close). */
  closedBefore: boolean;
  user: string;
  /** The entry that says what was done; training writes no journal. */
  journal: { action: string; details: string };
}

export type DayCloseOutcome =
  | { status: 'ecrit'; rows: ModuleRecord[]; closes: StoredClose[] }
  /** The day was closed (or reopened) meanwhile: nothing written. */
  | { status: 'etat'; closes: StoredClose[] }
  /** A movement changed, was deleted or is of the other mode since it was read: nothing written. */
  | { status: 'conflit'; id: string; stored: ModuleRecord | null };

function versionOf(r: ModuleRecord | undefined): number {
  const v = Number(r?.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? Math.trunc(v) : 0;
}

function observed<T>(p: Promise<T>): Promise<T> {
  p.catch(() => undefined);
  return p;
}

/** Closes or reopens one day in one transaction over the cash desk, meta and the journal. */
export function writeDayClose(change: DayCloseChange): Promise<DayCloseOutcome> {
  const key = closesKey(change.training);
  return withTx([CAISSE, TABLE_META, TABLE_JOURNAL], 'readwrite', async (tx): Promise<DayCloseOutcome> => {
    const store = tx.objectStore(CAISSE);
    const meta = tx.objectStore(TABLE_META);
    const [row, reopenedRow, stored, head] = await Promise.all([
      meta.get(key),
      change.training || change.close ? null : meta.get(REOPENED_KEY),
      Promise.all(change.movements.map((m) => store.get(m.id))),
      change.training ? null : readChainHeadTx(tx),
    ]);
    const closes = closesOf(row?.valeur);
    if (closes.some((c) => c.jour === change.jour) !== change.closedBefore) {
      recordWrites(tx, CAISSE, []);
      return { status: 'etat', closes };
    }
    for (let i = 0; i < stored.length; i++) {
      const s = stored[i];
      const base = change.movements[i].base;
      if (!s || (base !== null && versionOf(s) > base) || (s.est_formation === true) !== change.training) {
        recordWrites(tx, CAISSE, []);
        return { status: 'conflit', id: change.movements[i].id, stored: s ?? null };
      }
    }
    const now = new Date().toISOString();
    const rows = stored.map((s): ModuleRecord => ({ ...s!, statut: change.statut, op_uuid: randomUuid(), version_enregistrement: versionOf(s) + 1, modifie_le: now }));
    const left = closes.filter((c) => c.jour !== change.jour);
    const next = change.close ? [...left, change.close] : left;
    const writes: Promise<unknown>[] = [...rows.map((r) => observed(store.put(r))), observed(meta.put({ cle: key, valeur: next }))];
    if (!change.training && !change.close) {
      const reopened = [...closesOf(reopenedRow?.valeur), { jour: change.jour, le: now }].slice(-REOPENED_LIMIT);
      writes.push(observed(meta.put({ cle: REOPENED_KEY, valeur: reopened })));
    }
    if (head) {
      // One entry per movement, as the write path journals a save (the sync package reads them to
      // know what changed here), then the close itself.
      let at: ChainHead = head;
      for (const r of rows) {
        const e = addJournalEntryTx(tx, at, change.user, 'MODIFICATION', `${CAISSE}:${r.id}`, `version=${r.version_enregistrement}`);
        writes.push(observed(e.stored));
        at = { hash: e.entry.hash_courant, seq: at.seq + 1 };
      }
      writes.push(addJournalEntryTx(tx, at, change.user, change.journal.action, `${CAISSE}:${change.jour}`, change.journal.details).stored);
    }
    await Promise.all(writes);
    recordWrites(tx, CAISSE, rows);
    return { status: 'ecrit', rows, closes: next };
  });
}
