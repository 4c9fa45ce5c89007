// Table-level restore of a decrypted backup payload.
import { MODULES } from '../domain/catalogue';
import { openDb, TABLE_PARAMETRES } from './db';
import { appendJournal } from './journal';

export interface RestoreResult {
  tablesRestaurees: number;
  lignesRestaurees: number;
  structure: Record<string, unknown> | null;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * Replaces each module table present in the payload with its rows as they are (envelopes
 * unchanged). Each table is cleared and refilled in one transaction, so a bad row leaves that
 * table as it was instead of half-empty; tables already restored stay restored and no journal
 * entry is written.
 */
export async function restoreTables(payload: Readonly<Record<string, unknown>>, user: string): Promise<RestoreResult> {
  const db = await openDb();
  let tables = 0;
  let rows = 0;
  for (const m of MODULES) {
    const data = payload[m.table];
    if (!Array.isArray(data)) continue;
    const tx = db.transaction(m.table, 'readwrite');
    const done = tx.done;
    try {
      await tx.store.clear();
      for (const row of data) await tx.store.put(row);
      await done;
    } catch (e) {
      try {
        tx.abort();
      } catch {
        /* already aborted */
      }
      await done.catch(() => undefined);
      throw e;
    }
    tables++;
    rows += data.length;
  }
  const structure = isObject(payload.structure) ? payload.structure : null;
  if (structure) await db.put(TABLE_PARAMETRES, { cle: 'structure', valeur: structure });
  await appendJournal(user, 'RESTAURATION_SAUVEGARDE', 'base_locale', `tables=${tables};lignes=${rows}`);
  return { tablesRestaurees: tables, lignesRestaurees: rows, structure };
}
