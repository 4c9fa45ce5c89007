// The record store on Chromium's own IndexedDB: write path, deletion, examples, journal.
import { afterEach, beforeEach, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { useHarness } from './support/harness';
import type * as Store from '../../ui/store/index';
import type { MODULES as Modules } from '../../ui/domain/catalogue';
import type { evaluateIndicators as EvaluateIndicators } from '../../ui/domain/records';

type Api = typeof Store & {
  MODULES: typeof Modules;
  evaluateIndicators: typeof EvaluateIndicators;
  TABLE_JOURNAL: string;
};
type HarnessWindow = Window & { __store: Api; __ready?: boolean };

const h = useHarness();
let context: BrowserContext;
let page: Page;

beforeEach(async () => {
  context = await h.browser.newContext(); // a fresh profile: an empty database
  page = await context.newPage();
  await page.goto(h.vite.url + 'tests/e2e/harness/store.html');
  await page.waitForFunction(() => (window as unknown as HarnessWindow).__ready === true);
});
afterEach(async () => {
  await context?.close();
});

test('write path: creation, replay, edit, training', async () => {
  const out = await page.evaluate(async () => {
    const s = (window as unknown as HarnessWindow).__store;
    const created = await s.upsertRecord('chambres_hotel', { id: 'r1', op_uuid: 'op1', numero_chambre: 'CH-1' }, 'gerant');
    const replay = await s.upsertRecord('chambres_hotel', { id: 'r1', op_uuid: 'op1', numero_chambre: 'autre' }, 'gerant');
    const edited = await s.upsertRecord('chambres_hotel', { id: 'r1', statut: 'Occupée' }, 'gerant');
    const training = await s.upsertRecord('sejours_passages', { client_nom: 'Essai' }, 'eleve', true);
    const journal = (await s.readNewestJournal()).map((e) => `${e.action} ${e.cible} ${e.details}`);
    return { created, replay, edited, training, journal, verify: await s.verifyJournal() };
  });
  expect(out.replay).toEqual(out.created);
  expect(out.edited).toMatchObject({ numero_chambre: 'CH-1', statut: 'Occupée', version_enregistrement: 2, cree_le: out.created.cree_le });
  expect(out.edited.op_uuid).not.toBe('op1');
  expect(out.training).toMatchObject({ est_formation: true, version_enregistrement: 1 });
  expect(out.journal).toEqual(['MODIFICATION chambres_hotel:r1 version=2', 'CREATION chambres_hotel:r1 version=1']);
  expect(out.verify).toEqual({ intact: true, total: 2 });
});

test('a failure after the put aborts the whole write in real IndexedDB', async () => {
  const out = await page.evaluate(async () => {
    const s = (window as unknown as HarnessWindow).__store;
    await s.upsertRecord('chambres_hotel', { id: 'r1', numero_chambre: 'CH-1' }, 'gerant');
    await s.deleteRecords('chambres_hotel', ['r1'], 'gerant');
    const add = IDBObjectStore.prototype.add;
    IDBObjectStore.prototype.add = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['add']>) {
      if (this.name === 'journal') throw new DOMException('Espace de stockage plein', 'QuotaExceededError');
      return add.apply(this, args);
    };
    let error = '';
    try {
      await s.upsertRecord('chambres_hotel', { id: 'r1', numero_chambre: 'CH-1' }, 'gerant');
    } catch (e) {
      error = String(e);
    } finally {
      IDBObjectStore.prototype.add = add;
    }
    return {
      error,
      rows: await s.readTable('chambres_hotel'),
      tombstones: (await s.readTombstones()).map((t) => t.id),
      journal: (await s.readNewestJournal()).map((e) => e.action),
    };
  });
  expect(out.error).toContain('Espace de stockage plein');
  expect(out.rows).toEqual([]);
  expect(out.tombstones).toEqual(['r1']);
  expect(out.journal).toEqual(['SUPPRESSION_GROUPEE', 'CREATION']);
});

test('deletion, tombstones and received tombstones', async () => {
  const out = await page.evaluate(async () => {
    const s = (window as unknown as HarnessWindow).__store;
    await s.upsertRecord('chambres_hotel', { id: 'a' }, 'gerant');
    await s.upsertRecord('menage_chambres', { id: 'm' }, 'gerant');
    const nb = await s.deleteRecords('chambres_hotel', ['a', 'absent'], 'gerant');
    const afterDelete = (await s.readTombstones()).map((t) => `${t.table}/${t.id}/${t.deleted_by}`);
    const t = { deleted_at: '2026-12-01T00:00:00.000Z', deleted_by: 'distant' };
    const applied = await s.applyReceivedTombstones([{ table: 'menage_chambres', id: 'm', ...t }, { table: 'comptes', id: 'x', ...t }], 'gerant');
    await s.upsertRecord('chambres_hotel', { id: 'a' }, 'gerant');
    return {
      nb, afterDelete, applied,
      finalTombstones: (await s.readTombstones()).map((x) => `${x.table}/${x.id}`),
      menage: await s.readTable('menage_chambres'),
      journal: (await s.readNewestJournal()).map((e) => `${e.action} ${e.cible} ${e.details}`).reverse(),
      verify: await s.verifyJournal(),
    };
  });
  expect(out.nb).toBe(2);
  expect(out.afterDelete).toEqual(['chambres_hotel/a/gerant', 'chambres_hotel/absent/gerant']);
  expect(out.applied).toBe(1);
  expect(out.menage).toEqual([]);
  expect(out.finalTombstones).toEqual(['chambres_hotel/absent', 'menage_chambres/m', 'comptes/x']);
  expect(out.journal.slice(2)).toEqual([
    'SUPPRESSION_GROUPEE chambres_hotel nb=2',
    'SYNC_TOMBSTONES sync_locale nb=1',
    'CREATION chambres_hotel:a version=1',
  ]);
  expect(out.verify).toEqual({ intact: true, total: 5 });
});

test('examples load, indicators, erase; journal tampering is found', async () => {
  const out = await page.evaluate(async () => {
    const s = (window as unknown as HarnessWindow).__store;
    const loaded = [await s.loadExamples('proprietaire'), await s.loadExamples('proprietaire')];
    const figures = [];
    for (const m of s.MODULES) figures.push(s.evaluateIndicators(m, await s.readTable(m.table)).map((v) => v.valeur));
    await s.upsertRecord('chambres_hotel', { id: 'mine', numero_chambre: 'CH-9' }, 'gerant');
    const erased = await s.eraseExamples('proprietaire');
    const left = (await s.readTable('chambres_hotel')).map((r) => r.id);
    const intact = await s.verifyJournal();
    const db = await s.openDb();
    const entries = await s.readNewestJournal();
    const second = entries[entries.length - 2];
    await db.put(s.TABLE_JOURNAL, { ...second, cible: second.cible + 'x' });
    return { loaded, figures, erased, left, intact, tampered: await s.verifyJournal() };
  });
  expect(out.loaded).toEqual([16, 0]);
  expect(out.figures).toEqual([[90000, 0, 1, 4], [116000, 11000, 1, 3], [40000, 88000, 1, 3], [16000, 2, 3], [124500, 24000, 100500, 2]]);
  expect(out.erased).toBe(16);
  expect(out.left).toEqual(['mine']);
  expect(out.intact).toEqual({ intact: true, total: 4 });
  expect(out.tampered).toEqual({ intact: false, total: 4, anomalieIndex: 1 });
});

test('the schema: name, version, tables and indexes', async () => {
  const schema = await page.evaluate(async () => {
    const s = (window as unknown as HarnessWindow).__store;
    const db = await s.openDb();
    const names = [...db.objectStoreNames];
    const tx = db.transaction(names, 'readonly');
    const tables = Object.fromEntries(names.map((n) => {
      const st = tx.objectStore(n);
      return [n, [st.keyPath, ...[...st.indexNames].sort()]];
    }));
    return { name: db.name, version: db.version, tables };
  });
  expect(schema.name).toBe('orvela_com_orvela_norvane');
  expect(schema.version).toBe(1);
  expect(schema.tables).toEqual({
    caisse_reception: ['id', 'cree_le', 'date_mvt', 'est_exemple', 'est_formation', 'numero_chambre', 'reference_mvt', 'type_mouvement'],
    chambres_hotel: ['id', 'categorie', 'cree_le', 'est_exemple', 'est_formation', 'etage_zone', 'numero_chambre', 'prix_unitaire'],
    comptes: ['id', 'actif', 'identifiant', 'role'],
    formation: ['id', 'apprenant_id', 'etat', 'module_id'],
    journal: ['id', 'action', 'cible', 'horodatage', 'horodatage_seq', 'seq'],
    menage_chambres: ['id', 'cree_le', 'date_menage', 'est_exemple', 'est_formation', 'numero_chambre', 'reference_menage', 'type_intervention'],
    meta: ['cle'],
    parametres: ['cle'],
    reservations_hotel: ['id', 'client_nom', 'cree_le', 'date_arrivee', 'est_exemple', 'est_formation', 'numero_chambre', 'reference_resa'],
    sejours_passages: ['id', 'client_nom', 'cree_le', 'date_arrivee', 'est_exemple', 'est_formation', 'numero_chambre', 'numero_fiche'],
  });
});

test('2001 single deletions keep the newest 2000 tombstones', async () => {
  const out = await page.evaluate(async () => {
    const s = (window as unknown as HarnessWindow).__store;
    for (let i = 0; i < 2001; i++) await s.deleteRecords('caisse_reception', [`d${i}`], 'gerant');
    const list = await s.readTombstones();
    return { length: list.length, first: list[0].id, last: list[list.length - 1].id, verify: await s.verifyJournal() };
  });
  expect(out).toEqual({ length: 2000, first: 'd1', last: 'd2000', verify: { intact: true, total: 2001 } });
});

test('a deletion in another tab is seen by the next save of this one', async () => {
  const other = await context.newPage();
  await other.goto(h.vite.url + 'tests/e2e/harness/store.html');
  await other.waitForFunction(() => (window as unknown as HarnessWindow).__ready === true);
  // This tab saves first, so it knows the list (empty), then listens for the other tab's word.
  await page.evaluate(async () => {
    const w = window as unknown as HarnessWindow & { __told?: Promise<unknown> };
    await w.__store.upsertRecord('chambres_hotel', { id: 'r1', numero_chambre: 'CH-1' }, 'gerant');
    const listener = new BroadcastChannel('orvela-tombstones');
    w.__told = new Promise((resolve) => (listener.onmessage = resolve));
  });
  await other.evaluate(() => (window as unknown as HarnessWindow).__store.deleteRecords('chambres_hotel', ['r1'], 'gerant'));
  const out = await page.evaluate(async () => {
    const w = window as unknown as HarnessWindow & { __told?: Promise<unknown> };
    await w.__told;
    // the screen of this tab still shows the room: saving it stores it again
    await w.__store.upsertRecord('chambres_hotel', { id: 'r1', numero_chambre: 'CH-1', statut: 'Libre' }, 'gerant');
    return { rows: (await w.__store.readTable('chambres_hotel')).map((r) => r.id), tombstones: await w.__store.readTombstones() };
  });
  expect(out).toEqual({ rows: ['r1'], tombstones: [] });
});
