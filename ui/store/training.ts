// The `formation` table: one row per learner and module. It stays on this device (no backup,
// sync package or snapshot carries it), so it has no journal entries or tombstones either.
import { openDb, TABLE_FORMATION } from './db';

/** A stored training row as read back: callers check its fields before trusting them. */
export type StoredTrainingRow = { id: string } & Record<string, unknown>;

export async function readLearnerRows(apprenant: string): Promise<StoredTrainingRow[]> {
  const db = await openDb();
  return db.getAllFromIndex(TABLE_FORMATION, 'apprenant_id', apprenant);
}

export async function readTrainingRow(id: string): Promise<StoredTrainingRow | undefined> {
  const db = await openDb();
  return db.get(TABLE_FORMATION, id);
}

export async function writeTrainingRow(row: StoredTrainingRow): Promise<void> {
  const db = await openDb();
  await db.put(TABLE_FORMATION, row);
}
