// Test support: a fresh, empty in-memory IndexedDB for each test.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { closeDb, openDb, TABLE_JOURNAL } from './db';
import type { JournalEntry } from '../domain/types';

export async function freshDatabase(): Promise<void> {
  // The new factory first: whatever asks for a connection once the old one is forgotten (a
  // table in memory read again, a screen of the last test) must reach the new database, never
  // reopen the old one for the next test.
  globalThis.indexedDB = new IDBFactory();
  await closeDb();
}

/** Journal entries in append order, without going through the code under test. */
export async function rawJournal(): Promise<JournalEntry[]> {
  const db = await openDb();
  const all = (await db.getAll(TABLE_JOURNAL)) as JournalEntry[];
  return all.sort((a, b) => a.seq - b.seq);
}
