import 'fake-indexeddb/auto';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { base64ToBytes, type FileSaveResult } from '../platform/fileSaver';
import { closeDb, openDb } from '../store/db';
import { loadExamples } from '../store/examples';
import { deleteRecords, readRecord, readTable, upsertRecord } from '../store/records';
import { rawJournal } from '../store/testing';
import { readTombstones } from '../store/tombstones';
import { readJsonObject } from './backupText';
import { compareTables } from './compare';
import { compactJson } from './textOut';
import { addPendingConflicts, dropPendingConflicts, pendingConflicts } from './pending';
import { resolveConflict } from './resolve';
import { exportSyncPackage, importSyncPackage } from './sync';
import { buildPackage, packageText, PACKAGE_INVALID, syncFileName } from './syncPackage';

const env = (id: string, v: number, extra: Record<string, unknown> = {}): ModuleRecord => ({
  id,
  op_uuid: `op-${id}-${v}`,
  version_enregistrement: v,
  cree_le: '2026-12-01T10:00:00.000Z',
  modifie_le: `2026-12-0${v}T10:00:00.000Z`,
  est_exemple: false,
  est_formation: false,
  numero_chambre: 'CH-1',
  ...extra,
});

describe('compare', () => {
  test.each<[string, ModuleRecord[], ModuleRecord, 'added' | 'replaced' | 'conflict' | 'nothing']>([
    ['absent locally', [], env('a', 1), 'added'],
    ['newer version', [env('a', 2)], env('a', 3, { prix_unitaire: 1 }), 'replaced'],
    ['same version, other content', [env('a', 2)], env('a', 2, { numero_chambre: 'CH-2' }), 'conflict'],
    ['same version, only modifie_le and op_uuid differ', [env('a', 2)], { ...env('a', 2), op_uuid: 'x', modifie_le: 'y' }, 'nothing'],
    ['same content, members in another order', [env('a', 2, { p: 1, q: 2 })], env('a', 2, { q: 2, p: 1 }), 'conflict'],
    ['older version', [env('a', 3)], env('a', 2, { numero_chambre: 'autre' }), 'nothing'],
    ['both without a version count as 1', [{ ...env('a', 1), version_enregistrement: undefined } as never], env('a', 1), 'conflict'],
  ])('%s', (_name, local, incoming, expected) => {
    const r = compareTables(local, [incoming], 'chambres_hotel');
    const got = r.added.length ? 'added' : r.replaced.length ? 'replaced' : r.conflicts.length ? 'conflict' : 'nothing';
    expect(got).toBe(expected);
    if (expected === 'conflict') expect(r.conflicts[0]).toEqual({ table: 'chambres_hotel', id: 'a', local: local[0], distant: incoming, source: 'paquet' });
  });
});

test('package text is the two-space JSON of the package, members in order, training rows left out', async () => {
  const rows: Record<string, ModuleRecord[]> = { chambres_hotel: [env('a', 1, { note: 'ligne "1"\nligne 2' }), env('t', 1, { est_formation: true })], sejours_passages: [env('s', 2)], menage_chambres: Array.from({ length: 2100 }, (_, i) => env(`m${i}`, 1)) };
  const pkg = buildPackage((t) => rows[t] ?? [], [{ table: 'chambres_hotel', id: 'z', deleted_at: 'd', deleted_by: 'u' }], 'NRV-0A1B2C3D', new Date(0));
  expect(Object.keys(pkg)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones']);
  expect(Object.keys(pkg.tables)).toEqual(['chambres_hotel', 'sejours_passages', 'reservations_hotel', 'menage_chambres', 'caisse_reception']);
  expect(pkg.tables.chambres_hotel.map((r) => r.id)).toEqual(['a']);
  expect(await packageText(pkg)).toBe(JSON.stringify(pkg, null, 2));
  const empty = buildPackage(() => [], [], 'NRV-0A1B2C3D', new Date(0));
  expect(await packageText(empty)).toBe(JSON.stringify(empty, null, 2));
  expect(syncFileName(1765620000123)).toBe('sync-nrv-1765620000123.json');
  // read back member by member, tables one by one: the same as JSON.parse
  const text = await packageText(pkg);
  expect(await readJsonObject(text, new Set(['tables']))).toEqual(JSON.parse(text));
  // the backup payload written in slices: the same as JSON.stringify
  const payload = { application: 'x', vide: undefined, structure: { a: [1] }, ...pkg.tables };
  expect(await compactJson(payload)).toBe(JSON.stringify(payload));
});

// Two devices in one process: each has its own in-memory IndexedDB.
const devices = { A: new IDBFactory(), B: new IDBFactory() };
async function on(device: keyof typeof devices): Promise<void> {
  await closeDb();
  globalThis.indexedDB = devices[device];
}

async function exportText(): Promise<string> {
  let text = '';
  const save = async (_n: string, _t: string, b64: string): Promise<FileSaveResult> => {
    text = new TextDecoder().decode(base64ToBytes(b64));
    return { ok: true, chemin: 'f', message: 'Fichier « f » téléchargé.' };
  };
  const message = await exportSyncPackage(save);
  expect(message).toMatch(/^Paquet de synchronisation exporté \(incluant \d+ suppression\(s\)\)\. Fichier « f » téléchargé\.$/);
  return text;
}

async function wholeDatabase(): Promise<Record<string, unknown[]>> {
  const db = await openDb();
  const out: Record<string, unknown[]> = {};
  for (const name of [...db.objectStoreNames]) out[name] = await db.getAll(name as never);
  return out;
}

describe('between two devices', () => {
  beforeEach(async () => {
    devices.A = new IDBFactory();
    devices.B = new IDBFactory();
    dropPendingConflicts();
  });
  afterEach(() => vi.restoreAllMocks());

  test('empty device receives all; twice changes nothing; training never leaves', async () => {
    await on('A');
    await loadExamples('proprietaire');
    await upsertRecord('chambres_hotel', { id: 'formation-1', numero_chambre: 'CH-F' }, 'proprietaire', true);
    const text = await exportText();
    expect(text).not.toContain('formation-1');
    await on('B');
    expect((await importSyncPackage(text, 'gerant')).message).toBe('Synchronisation : 16 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    const after = await wholeDatabase();
    expect(await importSyncPackage(text, 'gerant')).toEqual({ ok: true, message: 'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.', conflicts: [] });
    expect(await wholeDatabase()).toEqual(after);
    // an empty tombstone list writes no journal entry
    expect(await rawJournal()).toEqual([]);
  });

  test('both sides edit one record: one conflict; keeping mine goes one above both and travels back without conflict', async () => {
    await on('A');
    await loadExamples('proprietaire');
    const base = await exportText();
    await on('B');
    await importSyncPackage(base, 'gerant');
    await upsertRecord('chambres_hotel', { id: 'ex-module1-1', prix_unitaire: 11111 }, 'gerant');
    const fromB = await exportText();
    await on('A');
    await upsertRecord('chambres_hotel', { id: 'ex-module1-1', prix_unitaire: 22222 }, 'proprietaire');
    const out = await importSyncPackage(fromB, 'proprietaire');
    expect(out.message).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
    expect(out.conflicts).toHaveLength(1);
    const [c] = out.conflicts;
    expect([c.local.prix_unitaire, c.distant.prix_unitaire, c.source]).toEqual([22222, 11111, 'paquet']);

    const journalBefore = (await rawJournal()).length;
    expect(await resolveConflict(c, 'local', 'proprietaire')).toBe('Conflit résolu sur ex-module1 (version locale conservée).');
    const kept = await readRecord('chambres_hotel', 'ex-module1-1');
    expect(kept).toMatchObject({ prix_unitaire: 22222, version_enregistrement: 3 });
    expect(kept?.op_uuid).not.toBe(c.local.op_uuid);
    const journal = await rawJournal();
    expect(journal.slice(journalBefore)).toEqual([
      expect.objectContaining({ utilisateur: 'proprietaire', action: 'CONFLIT_RESOLU_LOCAL', cible: 'chambres_hotel:ex-module1-1', details: 'version=3' }),
    ]);

    const back = await exportText();
    await on('B');
    expect((await importSyncPackage(back, 'gerant')).message).toBe('Synchronisation : 0 ajouté(s), 1 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await readRecord('chambres_hotel', 'ex-module1-1')).toEqual(kept);
  });

  test('a deletion travels, is counted and joins the tombstone list; a re-added id loses its tombstone', async () => {
    await on('A');
    await loadExamples('p');
    const full = await exportText();
    await on('B');
    await importSyncPackage(full, 'gerant');
    await on('A');
    await deleteRecords('sejours_passages', ['ex-module2-1'], 'p');
    const withDeletion = await exportText();
    await on('B');
    const out = await importSyncPackage(withDeletion, 'gerant');
    expect(out.message).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await readRecord('sejours_passages', 'ex-module2-1')).toBeUndefined();
    expect(await readTombstones()).toEqual([expect.objectContaining({ table: 'sejours_passages', id: 'ex-module2-1', deleted_by: 'p' })]);
    expect((await rawJournal()).at(-1)).toMatchObject({ utilisateur: 'gerant', action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=1' });

    // The first package (which still holds the record) brings it back: it is live again here.
    expect((await importSyncPackage(full, 'gerant')).message).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await readTombstones()).toEqual([]);
  });

  test.each([
    ['not JSON', '{ pas du json'],
    ['JSON but no tables', JSON.stringify({ version_format: 1, tombstones: [] })],
    ['tables is a list', JSON.stringify({ tables: [], tombstones: [] })],
    ['a row without id', JSON.stringify({ tables: { chambres_hotel: [{ numero_chambre: 'CH-1' }] }, tombstones: [] })],
    ['tombstones not a list', JSON.stringify({ tables: {}, tombstones: { id: 'x' } })],
  ])('%s: "Fichier de synchronisation invalide." and nothing written', async (_name, text) => {
    await on('A');
    await loadExamples('p');
    const before = await wholeDatabase();
    expect(await importSyncPackage(text, 'p')).toEqual({ ok: false, message: PACKAGE_INVALID, conflicts: [] });
    expect(await wholeDatabase()).toEqual(before);
  });

  test('a store failure part way writes nothing, tombstones included', async () => {
    await on('A');
    await loadExamples('p');
    const full = await exportText();
    await deleteRecords('chambres_hotel', ['ex-module1-1'], 'p');
    const withDeletion = await exportText();
    await on('B');
    await importSyncPackage(full, 'gerant');
    // B lacks its housekeeping rows, so the import writes into the fourth table after applying the tombstone.
    await (await openDb()).clear('menage_chambres');
    const before = await wholeDatabase();
    const put = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args: Parameters<typeof put>) {
      if (this.name === 'menage_chambres') throw new DOMException('Quota dépassé', 'QuotaExceededError');
      return put.apply(this, args);
    });
    expect(await importSyncPackage(withDeletion, 'gerant')).toEqual({ ok: false, message: PACKAGE_INVALID, conflicts: [] });
    vi.restoreAllMocks();
    expect(await wholeDatabase()).toEqual(before);
    expect(await readRecord('chambres_hotel', 'ex-module1-1')).toBeDefined();
  });
});

test('pending conflicts accumulate in arrival order and drop together', () => {
  dropPendingConflicts();
  const c = (id: string) => ({ table: 'chambres_hotel', id, local: {}, distant: {}, source: 'wifi' as const });
  addPendingConflicts([c('1')]);
  addPendingConflicts([c('2'), c('3')]);
  expect(pendingConflicts().map((x) => x.id)).toEqual(['1', '2', '3']);
  dropPendingConflicts();
  expect(pendingConflicts()).toEqual([]);
});
