import { openDB } from 'idb';
import { beforeEach, describe, expect, test } from 'vitest';
import { MODULE_TABLES } from '../domain/catalogue';
import {
  DB_NAME,
  DB_VERSION,
  UPGRADE_STEPS,
  openDb,
  openWithSteps,
  withTx,
  TABLE_META,
  type ModuleTable,
  type UpgradeStep,
} from './db';
import { readTable } from './records';
import { readMeta } from './keyed';
import { freshDatabase } from './testing';

beforeEach(freshDatabase);

const ROOMS = 'chambres_hotel';
const TOMBSTONES = 'tombstones_sync';
const row = { id: 'r1', numero_chambre: 'CH-101', observations: 'vue sur le fleuve', est_exemple: false, est_formation: false };

/** A version-1 database written without the code under test, as an installed copy has it. */
async function installedVersion1(): Promise<void> {
  const db = await openDB(DB_NAME, 1, {
    upgrade(raw) {
      raw.createObjectStore('comptes', { keyPath: 'id' });
      raw.createObjectStore('parametres', { keyPath: 'cle' });
      raw.createObjectStore('meta', { keyPath: 'cle' });
      const journal = raw.createObjectStore('journal', { keyPath: 'id' });
      journal.createIndex('horodatage_seq', ['horodatage', 'seq']);
      journal.createIndex('seq', 'seq');
      raw.createObjectStore('formation', { keyPath: 'id' });
      for (const t of MODULE_TABLES) raw.createObjectStore(t, { keyPath: 'id' });
    },
  });
  await db.put(ROOMS, row);
  await db.put('meta', { cle: TOMBSTONES, valeur: [{ table: ROOMS, id: 'r0', deleted_at: 'x', deleted_by: 'g' }] });
  db.close();
}

/** A later step as a future version would add it: a new index over rows already stored. */
const addObservationsIndex: UpgradeStep = {
  version: 2,
  apply: (_db, tx) => void tx.objectStore(ROOMS).createIndex('observations', 'observations'),
};

describe('upgrade steps', () => {
  test('the five module tables of the catalogue are the schema’s', () => {
    const typed: Record<ModuleTable, true> = {
      chambres_hotel: true, sejours_passages: true, reservations_hotel: true, menage_chambres: true, caisse_reception: true,
    };
    expect(Object.keys(typed).sort()).toEqual([...MODULE_TABLES].sort());
  });

  test('an installed version-1 database opens with the current code, rows kept', async () => {
    await installedVersion1();
    expect(DB_VERSION).toBe(1);
    const db = await openDb();
    expect(db.version).toBe(1);
    expect(await readTable(ROOMS)).toEqual([row]);
    expect(await readMeta(TOMBSTONES)).toHaveLength(1);
  });

  test('a later step runs on an installed copy, and only the steps it has not run', async () => {
    await installedVersion1();
    // Re-running step 1 would throw: its tables already exist.
    const db = await openWithSteps(DB_NAME, [...UPGRADE_STEPS, addObservationsIndex]);
    expect(db.version).toBe(2);
    expect(await db.getAllFromIndex(ROOMS, 'observations', 'vue sur le fleuve')).toEqual([row]);
    expect(await db.count(TABLE_META)).toBe(1);
    db.close();
  });

  test('a new database runs every step in order', async () => {
    const db = await openWithSteps(DB_NAME, [...UPGRADE_STEPS, addObservationsIndex]);
    expect(db.version).toBe(2);
    expect([...db.objectStoreNames].sort()).toEqual(['comptes', 'formation', 'journal', 'meta', 'parametres', ...MODULE_TABLES].sort());
    const tx = db.transaction(ROOMS);
    expect([...tx.store.indexNames]).toContain('observations');
    expect([...db.transaction('journal').store.indexNames].sort()).toEqual(['action', 'cible', 'horodatage', 'horodatage_seq', 'seq']);
    db.close();
  });
});

describe('withTx', () => {
  test('a body that throws after writing leaves nothing and rethrows its error', async () => {
    const failure = new Error('Espace de stockage plein');
    await expect(
      withTx([ROOMS, TABLE_META], 'readwrite', async (tx) => {
        await tx.objectStore(TABLE_META).put({ cle: 'essai', valeur: 1 });
        await tx.objectStore(ROOMS).put({ ...row, op_uuid: 'op', version_enregistrement: 1, cree_le: 'x', modifie_le: 'x' });
        throw failure;
      }),
    ).rejects.toBe(failure);
    expect(await readMeta('essai')).toBeUndefined();
    expect(await readTable(ROOMS)).toEqual([]);
  });

  test('resolves with the body’s value once committed', async () => {
    const n = await withTx(TABLE_META, 'readwrite', async (tx) => {
      await tx.objectStore(TABLE_META).put({ cle: 'essai', valeur: 2 });
      return 7;
    });
    expect([n, await readMeta('essai')]).toEqual([7, 2]);
  });
});
