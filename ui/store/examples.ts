// The sixteen example records: loaded and erased outside the write path; erasing leaves no tombstones.
import { MODULES } from '../domain/catalogue';
import { computeFields } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { MODULE_TABLE_NAMES, TABLE_META, moduleTable, withTx } from './db';
import { dropTombstonesTx } from './bulk';
import { appendJournal } from './journal';
import { recordWrites } from './tableCache';

export const exampleId = (moduleId: string, position: number): string => `ex-${moduleId}-${position}`;

/** Stores every example not already present (by id); returns how many were created. */
export async function loadExamples(user: string): Promise<number> {
  const now = new Date().toISOString();
  const created = await withTx([...MODULE_TABLE_NAMES, TABLE_META], 'readwrite', async (tx) => {
    let n = 0;
    // An example deleted and loaded again is live: its tombstone goes, as after any write.
    const written = new Map<string, ModuleRecord[]>();
    for (const m of MODULES) {
      const store = tx.objectStore(moduleTable(m.table));
      const rows: ModuleRecord[] = [];
      written.set(m.table, rows);
      for (let position = 1; position <= m.exemples.length; position++) {
        const id = exampleId(m.id, position);
        if ((await store.getKey(id)) !== undefined) continue;
        const row: ModuleRecord = {
          ...computeFields(m, m.exemples[position - 1]),
          id,
          op_uuid: 'op-' + id,
          version_enregistrement: 1,
          cree_le: now,
          modifie_le: now,
          est_exemple: true,
          est_formation: false,
        };
        await store.put(row);
        rows.push(row);
        n++;
      }
      recordWrites(tx, m.table, rows);
    }
    await dropTombstonesTx(tx, written);
    return n;
  });
  await appendJournal(user, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${created}`);
  return created;
}

/** Deletes every row whose `est_exemple` is exactly true; returns how many. */
export async function eraseExamples(user: string): Promise<number> {
  const deleted = await withTx(MODULE_TABLE_NAMES, 'readwrite', async (tx) => {
    let n = 0;
    for (const table of MODULE_TABLE_NAMES) {
      const removed: string[] = [];
      // Booleans are not valid index keys, so the est_exemple index holds nothing: scan the table.
      let cursor = await tx.objectStore(table).openCursor();
      while (cursor) {
        if (cursor.value.est_exemple === true) {
          removed.push(cursor.value.id);
          await cursor.delete();
          n++;
        }
        cursor = await cursor.continue();
      }
      recordWrites(tx, table, [], removed);
    }
    return n;
  });
  await appendJournal(user, 'EFFACEMENT_EXEMPLES', 'tous_modules', `nb=${deleted}`);
  return deleted;
}
