// Test support: a fresh, empty in-memory IndexedDB for each test.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { closeDb, openDb, TABLE_JOURNAL } from './db';
import type { JournalEntry } from '../domain/types';

export async function freshDatabase(): Promise<void> {
  await closeDb();
  globalThis.indexedDB = new IDBFactory();
}

/** Journal entries in append order, without going through the code under test. */
export async function rawJournal(): Promise<JournalEntry[]> {
  const db = await openDb();
  const all = (await db.getAll(TABLE_JOURNAL)) as JournalEntry[];
  return all.sort((a, b) => a.seq - b.seq);
}
