// Conflicts this device found and has not settled yet, under the meta key "conflits_en_attente":
// a change from a phone refused by the version check is confirmed to the server (it must not come
// back forever), so the only copy of what the phone typed is kept here until the user chooses.
import type { Conflict } from '../domain/conflict';
import { TABLE_META, openDb, withTx, type Tx } from './db';

export const PENDING_CONFLICTS_KEY = 'conflits_en_attente';

const sameRecord = (a: Pick<Conflict, 'table' | 'id'>, b: Pick<Conflict, 'table' | 'id'>) => a.table === b.table && a.id === b.id;

function listOf(v: unknown): Conflict[] {
  return Array.isArray(v) ? v.filter((c): c is Conflict => !!c && typeof c === 'object' && typeof c.table === 'string' && typeof c.id === 'string') : [];
}

async function readTx(tx: Tx<'readwrite' | 'readonly'>): Promise<Conflict[]> {
  return listOf((await tx.objectStore(TABLE_META).get(PENDING_CONFLICTS_KEY))?.valeur);
}

/** Adds (or refreshes, one per record) a conflict inside the caller's transaction over meta. */
export async function keepConflictTx(tx: Tx, c: Conflict): Promise<void> {
  const list = (await readTx(tx)).filter((x) => !sameRecord(x, c));
  await tx.objectStore(TABLE_META).put({ cle: PENDING_CONFLICTS_KEY, valeur: [...list, c] });
}

/** The settled record's conflict leaves the list, inside the caller's transaction. */
export async function dropConflictTx(tx: Tx, c: Pick<Conflict, 'table' | 'id'>): Promise<void> {
  const list = await readTx(tx);
  const left = list.filter((x) => !sameRecord(x, c));
  if (left.length !== list.length) await tx.objectStore(TABLE_META).put({ cle: PENDING_CONFLICTS_KEY, valeur: left });
}

export async function readKeptConflicts(): Promise<Conflict[]> {
  const db = await openDb();
  return listOf((await db.get(TABLE_META, PENDING_CONFLICTS_KEY))?.valeur);
}

export function keepConflict(c: Conflict): Promise<void> {
  return withTx(TABLE_META, 'readwrite', (tx) => keepConflictTx(tx, c));
}
