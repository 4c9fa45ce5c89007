// Append-only audit journal chained by SHA-256, in append order (`seq`): the clock only labels
// entries, so setting it back breaks nothing, while an edited, removed, inserted or reordered
// entry still breaks a link.
import { randomUuid, sha256HexSync } from '../platform/crypto';
import type { JournalEntry, JournalVerification } from '../domain/types';
import { JOURNAL_SEQ_INDEX, TABLE_JOURNAL, openDb, withTx, type Tx } from './db';

export const ZERO_HASH = '0'.repeat(64);

type ChainFields = Pick<JournalEntry, 'hash_precedent' | 'horodatage' | 'utilisateur' | 'action' | 'cible' | 'details'>;

export function chainText(e: ChainFields): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

export function entryHash(e: ChainFields): string {
  return sha256HexSync(chainText(e));
}

/** What a new entry links to: the hash of the last appended entry, and the next sequence number. */
export interface ChainHead {
  hash: string;
  seq: number;
}

/** Reads the chain head (the entry with the greatest `seq`) inside the caller's transaction. */
export async function readChainHeadTx(tx: Tx): Promise<ChainHead> {
  const last = await tx.objectStore(TABLE_JOURNAL).index(JOURNAL_SEQ_INDEX).openCursor(null, 'prev');
  if (!last) return { hash: ZERO_HASH, seq: 1 };
  return { hash: String(last.value.hash_courant), seq: Number(last.key) + 1 };
}

/**
 * Issues the add of the entry that follows `head`; the returned promise settles with the request.
 * The hash is synchronous so nothing but IDB requests is awaited while the transaction is open.
 */
export function addJournalEntryTx(
  tx: Tx,
  head: ChainHead,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): { entry: JournalEntry; stored: Promise<unknown> } {
  const base = {
    hash_precedent: head.hash,
    horodatage: new Date().toISOString(),
    utilisateur: String(utilisateur || 'proprietaire'),
    action: String(action),
    cible: String(cible),
    details: String(details),
  };
  const entry: JournalEntry = { id: randomUuid(), ...base, hash_courant: entryHash(base), seq: head.seq };
  return { entry, stored: tx.objectStore(TABLE_JOURNAL).add(entry) };
}

/**
 * Appends inside the caller's transaction: reading the head and adding the entry form one step
 * that no other append can interleave with.
 */
export async function appendJournalTx(
  tx: Tx,
  utilisateur: string,
  action: string,
  cible: string,
  details: string,
): Promise<JournalEntry> {
  const head = await readChainHeadTx(tx);
  const { entry, stored } = addJournalEntryTx(tx, head, utilisateur, action, cible, details);
  await stored;
  return entry;
}

/** Appends in a transaction of its own; returns the stored entry. */
export function appendJournal(utilisateur: string, action: string, cible: string, details: string): Promise<JournalEntry> {
  return withTx(TABLE_JOURNAL, 'readwrite', (tx) => appendJournalTx(tx, utilisateur, action, cible, details));
}

// An entry whose sequence number was stripped still takes part in the check (it sorts last)
// instead of silently dropping out of the `seq` index.
const seqOf = (e: JournalEntry): number => (typeof e.seq === 'number' && Number.isFinite(e.seq) ? e.seq : Number.MAX_SAFE_INTEGER);

const chainOrder = (a: JournalEntry, b: JournalEntry): number => seqOf(a) - seqOf(b);

/** Every entry in chain order (append order, `seq` ascending). */
export async function readJournalInOrder(): Promise<JournalEntry[]> {
  const db = await openDb();
  const all = await db.getAll(TABLE_JOURNAL);
  return all.sort(chainOrder);
}

/** Walks the chain from the first entry; reports the first entry whose link or hash is wrong. */
export async function verifyJournal(): Promise<JournalVerification> {
  const entries = await readJournalInOrder();
  let expected = ZERO_HASH;
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i];
    if (e.hash_precedent !== expected || entryHash(e) !== e.hash_courant) {
      return { intact: false, total: entries.length, anomalieIndex: i };
    }
    expected = e.hash_courant;
  }
  return { intact: true, total: entries.length };
}

/** The last appended entries, last first (the journal screen shows 80). */
export async function readNewestJournal(limit = 80): Promise<JournalEntry[]> {
  const out: JournalEntry[] = [];
  if (limit <= 0) return out;
  return withTx(TABLE_JOURNAL, 'readonly', async (tx) => {
    let cursor = await tx.objectStore(TABLE_JOURNAL).index(JOURNAL_SEQ_INDEX).openCursor(null, 'prev');
    while (cursor && out.length < limit) {
      out.push(cursor.value);
      cursor = await cursor.continue();
    }
    return out;
  });
}
