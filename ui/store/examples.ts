// The sixteen example records: loaded and erased outside the write path, with no tombstones.
import { MODULES, MODULE_TABLES } from '../domain/catalogue';
import { computeFields } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { openDb } from './db';
import { appendJournal } from './journal';

export const exampleId = (moduleId: string, position: number): string => `ex-${moduleId}-${position}`;

/** Stores every example not already present (by id); returns how many were created. */
export async function loadExamples(user: string): Promise<number> {
  const now = new Date().toISOString();
  const db = await openDb();
  const tx = db.transaction([...MODULE_TABLES], 'readwrite');
  let created = 0;
  for (const m of MODULES) {
    const store = tx.objectStore(m.table);
    for (let n = 1; n <= m.exemples.length; n++) {
      const id = exampleId(m.id, n);
      if ((await store.getKey(id)) !== undefined) continue;
      const row: ModuleRecord = {
        ...computeFields(m, m.exemples[n - 1]),
        id,
        op_uuid: 'op-' + id,
        version_enregistrement: 1,
        cree_le: now,
        modifie_le: now,
        est_exemple: true,
        est_formation: false,
      };
      await store.put(row);
      created++;
    }
  }
  await tx.done;
  await appendJournal(user, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${created}`);
  return created;
}

/** Deletes every row whose `est_exemple` is exactly true; returns how many. */
export async function eraseExamples(user: string): Promise<number> {
  const db = await openDb();
  const tx = db.transaction([...MODULE_TABLES], 'readwrite');
  let deleted = 0;
  for (const table of MODULE_TABLES) {
    // Booleans are not valid index keys, so the est_exemple index holds nothing: scan the table.
    let cursor = await tx.objectStore(table).openCursor();
    while (cursor) {
      if ((cursor.value as ModuleRecord).est_exemple === true) {
        await cursor.delete();
        deleted++;
      }
      cursor = await cursor.continue();
    }
  }
  await tx.done;
  await appendJournal(user, 'EFFACEMENT_EXEMPLES', 'tous_modules', `nb=${deleted}`);
  return deleted;
}
