// Table-level restore of a decrypted backup payload.
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import { moduleTable, openDb, TABLE_PARAMETRES, withTx } from './db';
import { appendJournal } from './journal';
import { recordTableReplaced } from './tableCache';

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
    const table = moduleTable(m.table);
    await withTx(table, 'readwrite', async (tx) => {
      const store = tx.objectStore(table);
      await store.clear();
      // rows go back as they were saved: the payload is not re-validated here
      for (const row of data) await store.put(row as ModuleRecord);
      recordTableReplaced(tx, table);
    });
    tables++;
    rows += data.length;
  }
  const structure = isObject(payload.structure) ? payload.structure : null;
  if (structure) await db.put(TABLE_PARAMETRES, { cle: 'structure', valeur: structure });
  await appendJournal(user, 'RESTAURATION_SAUVEGARDE', 'base_locale', `tables=${tables};lignes=${rows}`);
  return { tablesRestaurees: tables, lignesRestaurees: rows, structure };
}
