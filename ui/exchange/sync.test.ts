import 'fake-indexeddb/auto';
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, onTestFinished, test, vi } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { base64ToBytes, type FileSaveResult } from '../platform/fileSaver';
import { closeDb, openDb } from '../store/db';
import { loadExamples } from '../store/examples';
import { deleteRecords, readRecord, readTable, upsertRecord } from '../store/records';
import { readMeta, writeMeta } from '../store/keyed';
import { TOMBSTONES_KEY } from '../store/tombstones';
import { rawJournal } from '../store/testing';
import { readStoredCloses, replaceStoredCloses, writeDayClose } from '../store/cashCloses';
import { readTombstones } from '../store/tombstones';
import { readJsonObject } from './backupText';
import { compareTables, type CompareContext } from './compare';
import { compactJson } from './textOut';
import { addPendingConflicts, dropPendingConflicts, pendingConflicts } from './pending';
import { resolveConflict } from './resolve';
import { exportSyncPackage, importSyncPackage } from './sync';
import { buildPackage, packageText, PACKAGE_INVALID, syncFileName } from './syncPackage';

// Each simulated device has its own id, as two installations do.
const device = vi.hoisted(() => ({ id: 'NRV-0000000A' }));
vi.mock('../platform/deviceId', () => ({ deviceShortId: () => device.id }));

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

describe('compare with what the receiver knows', () => {
  const grave = (version?: number) => ({ table: 'chambres_hotel', id: 'a', deleted_at: 'd', deleted_by: 'u', ...(version === undefined ? {} : { version }) });
  test.each<[string, ModuleRecord[], ModuleRecord, CompareContext, 'added' | 'replaced' | 'conflict' | 'nothing']>([
    ['deleted here at the same version: a stale copy', [], env('a', 2), { tombstoneOf: () => grave(2) }, 'nothing'],
    ['deleted here at a newer version', [], env('a', 1), { tombstoneOf: () => grave(2) }, 'nothing'],
    ['changed there after the deletion here', [], env('a', 3), { tombstoneOf: () => grave(2) }, 'conflict'],
    ['deleted here without a kept version', [], env('a', 1), { tombstoneOf: () => grave() }, 'conflict'],
    ['newer, changed here unseen', [env('a', 2)], env('a', 3, { prix_unitaire: 1 }), { changedUnseen: () => true }, 'conflict'],
    ['newer, changed here unseen, same values', [env('a', 2)], env('a', 3), { changedUnseen: () => true }, 'replaced'],
    ['newer, nothing changed here unseen', [env('a', 2)], env('a', 3, { prix_unitaire: 1 }), { changedUnseen: () => false }, 'replaced'],
    ['older, changed here unseen', [env('a', 3)], env('a', 2, { prix_unitaire: 1 }), { changedUnseen: () => true }, 'nothing'],
  ])('%s', (_name, local, incoming, ctx, expected) => {
    const r = compareTables(local, [incoming], 'chambres_hotel', ctx);
    const got = r.added.length ? 'added' : r.replaced.length ? 'replaced' : r.conflicts.length ? 'conflict' : 'nothing';
    expect(got).toBe(expected);
    if (expected === 'conflict') expect(r.conflicts[0]).toEqual({ table: 'chambres_hotel', id: 'a', local: local[0] ?? null, distant: incoming, source: 'paquet' });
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
  const heard = buildPackage(() => [], [], 'NRV-0A1B2C3D', new Date(0), { 'NRV-0000000B': '2026-12-01T10:00:00.000Z' });
  expect(Object.keys(heard).at(-1)).toBe('recus');
  expect(await packageText(heard)).toBe(JSON.stringify(heard, null, 2));
  expect(await packageText(buildPackage(() => [], [], 'x', new Date(0), {}))).toBe(JSON.stringify({ ...empty, appareil_emetteur: 'x', recus: {} }, null, 2));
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
async function on(name: keyof typeof devices): Promise<void> {
  await closeDb();
  globalThis.indexedDB = devices[name];
  device.id = `NRV-0000000${name}`;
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

  test('the closed cash days travel: missing or newer ones are taken, an older file without them is fine, a day reopened here stays open', async () => {
    const close = (jour: string, le: string, par = 'gerant') => ({ jour, le, par });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-30T08:00:00.000Z'));
    onTestFinished(() => void vi.useRealTimers());
    await on('A');
    await replaceStoredCloses([close('27/11/2026', '2026-11-27T21:00:00.000Z'), close('28/11/2026', '2026-11-28T21:00:00.000Z', 'awa')]);
    await replaceStoredCloses([close('28/11/2026', '2026-11-28T22:00:00.000Z', 'stagiaire')], true);
    const text = await exportText();
    expect(text).not.toContain('stagiaire');

    await on('B');
    await replaceStoredCloses([close('28/11/2026', '2026-11-28T20:00:00.000Z', 'b'), close('29/11/2026', '2026-11-29T21:00:00.000Z', 'b')]);
    // 27/11 reopened here after A closed it: A's older close does not close it again.
    await replaceStoredCloses([close('27/11/2026', '2026-11-27T21:00:00.000Z', 'b'), ...(await readStoredCloses())]);
    const reopened = await writeDayClose({ jour: '27/11/2026', training: false, movements: [], statut: 'Validé', close: null, closedBefore: true, user: 'b', journal: { action: 'REOUVERTURE_CAISSE', details: 'motif=x' } });
    expect(reopened.status).toBe('ecrit');
    expect((await importSyncPackage(text, 'gerant')).ok).toBe(true);
    expect((await readStoredCloses()).map((c) => [c.jour, c.par]).sort()).toEqual([
      ['28/11/2026', 'awa'],
      ['29/11/2026', 'b'],
    ]);
    expect(await readStoredCloses(true)).toEqual([]);

    const older = JSON.parse(text) as Record<string, unknown>;
    delete older.clotures_caisse;
    const before = await readStoredCloses();
    expect((await importSyncPackage(JSON.stringify(older), 'gerant')).ok).toBe(true);
    expect(await readStoredCloses()).toEqual(before);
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
    expect([c.local?.prix_unitaire, c.distant?.prix_unitaire, c.source]).toEqual([22222, 11111, 'paquet']);

    const journalBefore = (await rawJournal()).length;
    expect(await resolveConflict(c, 'local', 'proprietaire')).toBe('Conflit résolu sur ex-module1 (version locale conservée).');
    const kept = await readRecord('chambres_hotel', 'ex-module1-1');
    expect(kept).toMatchObject({ prix_unitaire: 22222, version_enregistrement: 3 });
    expect(kept?.op_uuid).not.toBe(c.local?.op_uuid);
    const journal = await rawJournal();
    expect(journal.slice(journalBefore)).toEqual([
      expect.objectContaining({ utilisateur: 'proprietaire', action: 'CONFLIT_RESOLU_LOCAL', cible: 'chambres_hotel:ex-module1-1', details: 'version=3' }),
    ]);

    const back = await exportText();
    await on('B');
    expect((await importSyncPackage(back, 'gerant')).message).toBe('Synchronisation : 0 ajouté(s), 1 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await readRecord('chambres_hotel', 'ex-module1-1')).toEqual(kept);
  });

  test('a deletion travels, is counted and joins the tombstone list; the older package does not bring the record back', async () => {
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

    // The first package still holds the record, in the version that was deleted: it stays deleted.
    expect((await importSyncPackage(full, 'gerant')).message).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await readRecord('sejours_passages', 'ex-module2-1')).toBeUndefined();
    expect(await readTombstones()).toEqual([expect.objectContaining({ id: 'ex-module2-1', version: 1 })]);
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

// Device A made a room at 10:00 and sent it at 10:01; B took it in at 10:02. From then on each
// side's changes are ones the other has not seen. The clock is set at each step.
describe('what each side had seen', () => {
  const at = (hhmm: string) => vi.setSystemTime(new Date(`2026-12-10T${hhmm}:00.000Z`));
  const room = (prix: number) => ({ id: 'x', numero_chambre: 'CH-1', prix_unitaire: prix });
  const prix = async () => (await readRecord('chambres_hotel', 'x'))?.prix_unitaire;
  const withoutRecus = (text: string) => {
    const { recus: _r, ...older } = JSON.parse(text);
    return JSON.stringify(older);
  };
  async function exportAt(hhmm: string): Promise<string> {
    at(hhmm);
    return exportText();
  }
  async function importAt(hhmm: string, text: string) {
    at(hhmm);
    const out = await importSyncPackage(text, 'p');
    return { counts: out.message.replace(/\D+/g, ' ').trim(), conflicts: out.conflicts.map((c) => [c.local?.prix_unitaire ?? null, c.distant?.prix_unitaire ?? null]) };
  }
  async function edit(hhmm: string, value: number): Promise<void> {
    at(hhmm);
    await upsertRecord('chambres_hotel', room(value), 'p');
  }

  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    devices.A = new IDBFactory();
    devices.B = new IDBFactory();
    await on('A');
    await edit('10:00', 100);
    const first = await exportAt('10:01');
    await on('B');
    await importAt('10:02', first);
  });
  afterEach(() => vi.useRealTimers());

  test.each([
    ['a package that says when B last heard from A: a conflict', true, { counts: '0 0 0 1', conflicts: [[150, 300]] }, 150],
    ['an older package without it: replaced, as before', false, { counts: '0 1 0 0', conflicts: [] }, 300],
  ])('both changed the room, B to a higher version; %s', async (_name, recus, outcome, kept) => {
    await edit('10:03', 200);
    await edit('10:03', 300);
    const fromB = await exportAt('10:04');
    expect(JSON.parse(fromB).recus).toEqual({ 'NRV-0000000A': '2026-12-10T10:01:00.000Z' });
    await on('A');
    await edit('10:05', 150);
    expect(await importAt('10:06', recus ? fromB : withoutRecus(fromB))).toEqual(outcome);
    expect(await prix()).toBe(kept);
  });

  test('only B changed it, sent twice: replaced both times; only A changed it: the copy back is stale', async () => {
    await edit('10:03', 200);
    const p1 = await exportAt('10:04');
    await on('A');
    expect(await importAt('10:05', p1)).toEqual({ counts: '0 1 0 0', conflicts: [] });
    await on('B');
    await edit('10:06', 300);
    const p2 = await exportAt('10:07');
    await on('A');
    expect(await importAt('10:08', p2)).toEqual({ counts: '0 1 0 0', conflicts: [] });
    expect(await prix()).toBe(300);
    // The older file again moves nothing, the instant kept for B included.
    expect(await importAt('10:09', p1)).toEqual({ counts: '0 0 0 0', conflicts: [] });
    expect(await readMeta('paquets_recus')).toEqual({ 'NRV-0000000B': '2026-12-10T10:07:00.000Z' });

    await edit('10:10', 400);
    await on('B');
    const stale = await exportAt('10:11');
    await on('A');
    expect(await importAt('10:12', stale)).toEqual({ counts: '0 0 0 0', conflicts: [] });
    expect(await prix()).toBe(400);
  });

  test.each([
    ['a stale copy of the deleted room', false, false, { counts: '0 0 0 0', conflicts: [] }],
    ['the room changed there after the deletion here', true, false, { counts: '0 0 0 1', conflicts: [[null, 200]] }],
    ['a deletion from before tombstones kept their version', false, true, { counts: '0 0 0 1', conflicts: [[null, 100]] }],
  ])('A deleted the room; B sends %s', async (_name, changedThere, versionless, outcome) => {
    if (changedThere) await edit('10:03', 200);
    const fromB = await exportAt('10:04');
    await on('A');
    at('10:03');
    await deleteRecords('chambres_hotel', ['x'], 'p');
    if (versionless) await writeMeta(TOMBSTONES_KEY, (await readTombstones()).map(({ version: _v, ...t }) => t));
    expect(await importAt('10:05', fromB)).toEqual(outcome);
    expect(await readRecord('chambres_hotel', 'x')).toBeUndefined();
    if (changedThere) {
      const [c] = (await importSyncPackage(fromB, 'p')).conflicts;
      await resolveConflict(c, 'distant', 'p');
      expect([await prix(), (await readTombstones()).length]).toEqual([200, 0]);
    }
  });

  test.each([
    ['A changed it since B heard from A: kept, a conflict', true, true, { counts: '0 0 0 1', conflicts: [[150, null]] }, 150],
    ['an older package without recus: deleted, as before', true, false, { counts: '0 0 1 0', conflicts: [] }, undefined],
    ['A had not changed it: deleted', false, true, { counts: '0 0 1 0', conflicts: [] }, undefined],
  ])('B deleted the room; %s', async (_name, changedHere, recus, outcome, left) => {
    at('10:03');
    await deleteRecords('chambres_hotel', ['x'], 'p');
    const fromB = await exportAt('10:04');
    await on('A');
    if (changedHere) await edit('10:03', 150);
    expect(await importAt('10:05', recus ? fromB : withoutRecus(fromB))).toEqual(outcome);
    expect(await prix()).toBe(left);
    expect((await readTombstones()).map((t) => t.id)).toEqual(left === undefined ? ['x'] : []);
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
