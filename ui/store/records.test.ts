import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { openDb, TABLE_META } from './db';
import { deleteRecords, readRecord, readTable, upsertRecord } from './records';
import { freshDatabase, rawJournal } from './testing';
import { applyReceivedTombstones, mergeTombstoneLists, mergeTombstones, readTombstones, TOMBSTONES_KEY } from './tombstones';
import type { Tombstone } from '../domain/types';

const ROOMS = 'chambres_hotel';
const room = { numero_chambre: 'CH-301', categorie: 'Suite Junior', prix_unitaire: 30000 };

beforeEach(freshDatabase);
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('write path', () => {
  test('creation fills the envelope and journals CREATION', async () => {
    const r = await upsertRecord(ROOMS, room, 'gerant');
    expect(r).toMatchObject({ ...room, version_enregistrement: 1, est_exemple: false, est_formation: false });
    expect(r.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(r.op_uuid).toMatch(/^[0-9a-f-]{36}$/);
    expect(r.cree_le).toBe(r.modifie_le);
    expect(r.cree_le).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(await readRecord(ROOMS, r.id)).toEqual(r);
    const [entry] = await rawJournal();
    expect(entry).toMatchObject({ utilisateur: 'gerant', action: 'CREATION', cible: `${ROOMS}:${r.id}`, details: 'version=1' });
  });

  test('replaying the same op_uuid stores once and returns the stored record', async () => {
    const given = { ...room, id: 'r1', op_uuid: 'op-fixe' };
    const first = await upsertRecord(ROOMS, given, 'gerant');
    const again = await upsertRecord(ROOMS, { ...given, prix_unitaire: 99999 }, 'gerant');
    expect(again).toEqual(first);
    expect((await readRecord(ROOMS, 'r1'))?.prix_unitaire).toBe(30000);
    expect((await rawJournal()).map((e) => e.action)).toEqual(['CREATION']);
  });

  test('an edit of version 4 stores version 5, keeps cree_le, renews modifie_le and op_uuid', async () => {
    const db = await openDb();
    const stored = {
      ...room, id: 'r4', op_uuid: 'ancien', version_enregistrement: 4, cree_le: '2026-11-01T08:00:00.000Z',
      modifie_le: '2026-11-02T08:00:00.000Z', est_exemple: false, est_formation: false, equipements: 'Split',
    };
    await db.put(ROOMS, stored);
    const r = await upsertRecord(ROOMS, { id: 'r4', prix_unitaire: 32000, version_enregistrement: 1, cree_le: 'x' }, 'gerant');
    expect(r).toMatchObject({ version_enregistrement: 5, cree_le: '2026-11-01T08:00:00.000Z', prix_unitaire: 32000, equipements: 'Split' });
    expect(r.modifie_le > stored.modifie_le).toBe(true);
    expect(r.op_uuid).not.toBe('ancien');
    expect((await rawJournal()).map((e) => [e.action, e.details])).toEqual([['MODIFICATION', 'version=5']]);
  });

  test('a training write is flagged, not journaled and leaves the tombstones alone', async () => {
    await deleteRecords(ROOMS, ['r1'], 'gerant');
    const before = await readTombstones();
    const r = await upsertRecord(ROOMS, { ...room, id: 'r1', est_formation: false }, 'eleve', true);
    expect(r.est_formation).toBe(true);
    expect(await readTombstones()).toEqual(before);
    expect((await rawJournal()).map((e) => e.action)).toEqual(['SUPPRESSION_GROUPEE']);
    expect((await readTable(ROOMS, true)).map((x) => x.id)).toEqual(['r1']);
    expect(await readTable(ROOMS, false)).toEqual([]);
  });

  test('re-creating a deleted record removes its tombstone', async () => {
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    await deleteRecords(ROOMS, ['r1', 'r2'], 'gerant');
    expect((await readTombstones()).map((t) => t.id)).toEqual(['r1', 'r2']);
    const r = await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    expect(r.version_enregistrement).toBe(1);
    expect((await readTombstones()).map((t) => t.id)).toEqual(['r2']);
    expect((await rawJournal()).map((e) => e.action)).toEqual(['CREATION', 'SUPPRESSION_GROUPEE', 'CREATION']);
  });

  test('an unknown table is refused', async () => {
    await expect(upsertRecord('comptes', room, 'gerant')).rejects.toThrow('Table inconnue : comptes');
    await expect(deleteRecords('journal', ['x'], 'gerant')).rejects.toThrow('Table inconnue');
  });

  test('concurrent writes are serialised and chain cleanly', async () => {
    const writes = Array.from({ length: 12 }, (_, i) => upsertRecord(ROOMS, { ...room, id: `c${i % 3}` }, 'gerant'));
    await Promise.all(writes);
    const versions = (await readTable(ROOMS)).map((r) => r.version_enregistrement).sort();
    expect(versions).toEqual([4, 4, 4]);
    const { verifyJournal } = await import('./journal');
    expect(await verifyJournal()).toEqual({ intact: true, total: 12 });
  });
});

describe('a save reads the tombstone list only when it may hold its pair', () => {
  const t = (id: string): Tombstone => ({ table: ROOMS, id, deleted_at: '2026-12-01T00:00:00.000Z', deleted_by: 'distant' });
  const adders: [string, (id: string) => Promise<unknown>][] = [
    ['a deletion', (id) => deleteRecords(ROOMS, [id], 'gerant')],
    ['a merge', (id) => mergeTombstones([t(id)])],
    ['received tombstones', (id) => applyReceivedTombstones([t(id)], 'gerant')],
  ];

  // Each case starts after a save, so the page already knows the list and "r1" is not in it.
  test.each(adders)('after %s, re-saving the record removes its tombstone', async (_label, add) => {
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    await add('r1');
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    expect(await readTombstones()).toEqual([]);
    expect(await readRecord(ROOMS, 'r1')).toBeDefined();
  });

  test.each(adders)('a save issued while %s is in flight still removes the tombstone it leaves', async (_label, add) => {
    await upsertRecord(ROOMS, { ...room, id: 'r0' }, 'gerant');
    await Promise.all([add('r1'), upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant')]);
    expect(await readTombstones()).toEqual([]);
    expect(await readRecord(ROOMS, 'r1')).toBeDefined();
  });

  test('a tombstone written by another page of the origin is seen once it says so', async () => {
    await upsertRecord(ROOMS, { ...room, id: 'r0' }, 'gerant');
    const db = await openDb();
    await db.put(TABLE_META, { cle: TOMBSTONES_KEY, valeur: [t('r1')] });
    const otherPage = new BroadcastChannel('orvela-tombstones');
    const listener = new BroadcastChannel('orvela-tombstones');
    const delivered = new Promise((resolve) => (listener.onmessage = resolve));
    otherPage.postMessage('changed');
    await delivered;
    otherPage.close();
    listener.close();
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    expect(await readTombstones()).toEqual([]);
  });

  test('a save of a record not in the list leaves the list as it was', async () => {
    await mergeTombstones([t('a'), t('b')]);
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    await upsertRecord(ROOMS, { ...room, id: 'r2' }, 'gerant');
    await upsertRecord(ROOMS, { ...room, id: 'b' }, 'gerant');
    expect((await readTombstones()).map((x) => x.id)).toEqual(['a']);
  });
});

describe('a failure inside the write path or deletion changes nothing', () => {
  // The journal entry is the last thing written: failing it means the record (and the tombstone
  // change) were already put inside the transaction.
  function failJournalAdd(): void {
    const add = IDBObjectStore.prototype.add;
    vi.spyOn(IDBObjectStore.prototype, 'add').mockImplementation(function (this: IDBObjectStore, ...args) {
      if (this.name === 'journal') throw new DOMException('Espace de stockage plein', 'QuotaExceededError');
      return add.apply(this, args);
    });
  }

  test('re-creation after deletion', async () => {
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    await deleteRecords(ROOMS, ['r1'], 'gerant');
    const tombstones = await readTombstones();
    const journal = await rawJournal();
    failJournalAdd();
    await expect(upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant')).rejects.toThrow('Espace de stockage plein');
    vi.restoreAllMocks();
    expect(await readRecord(ROOMS, 'r1')).toBeUndefined();
    expect(await readTombstones()).toEqual(tombstones);
    expect(await rawJournal()).toEqual(journal);
  });

  test('edit of an existing record', async () => {
    const v1 = await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    failJournalAdd();
    await expect(upsertRecord(ROOMS, { id: 'r1', prix_unitaire: 1 }, 'gerant')).rejects.toThrow();
    vi.restoreAllMocks();
    expect(await readRecord(ROOMS, 'r1')).toEqual(v1);
    expect(await rawJournal()).toHaveLength(1);
  });

  test('deletion', async () => {
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    failJournalAdd();
    await expect(deleteRecords(ROOMS, ['r1'], 'gerant')).rejects.toThrow();
    vi.restoreAllMocks();
    expect(await readRecord(ROOMS, 'r1')).toBeDefined();
    expect(await readTombstones()).toEqual([]);
    expect(await rawJournal()).toHaveLength(1);
  });
});

describe('deletion and tombstones', () => {
  test('ids that do not exist still count and leave tombstones', async () => {
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-29T14:15:07.123Z'));
    expect(await deleteRecords(ROOMS, ['r1', 'absent'], 'gerant')).toBe(2);
    expect(await readTable(ROOMS)).toEqual([]);
    expect(await readTombstones()).toEqual([
      // The version deleted is kept, so a stale copy received later can be told from an edit.
      { table: ROOMS, id: 'r1', deleted_at: '2026-11-29T14:15:07.123Z', deleted_by: 'gerant', version: 1 },
      { table: ROOMS, id: 'absent', deleted_at: '2026-11-29T14:15:07.123Z', deleted_by: 'gerant' },
    ]);
    expect((await rawJournal()).at(-1)).toMatchObject({ action: 'SUPPRESSION_GROUPEE', cible: ROOMS, details: 'nb=2' });
  });

  test('an empty id list does nothing', async () => {
    expect(await deleteRecords(ROOMS, [], 'gerant')).toBe(0);
    expect(await rawJournal()).toEqual([]);
  });

  test('deleting a pair again replaces its tombstone in place', async () => {
    await deleteRecords(ROOMS, ['a', 'b'], 'gerant');
    await deleteRecords(ROOMS, ['a'], 'autre');
    const list = await readTombstones();
    expect(list.map((t) => [t.id, t.deleted_by])).toEqual([['a', 'autre'], ['b', 'gerant']]);
  });

  test('2001 deletions keep the newest 2000: the first one is gone', async () => {
    // one batch brings the list near the cap (2001 single transactions each cloning the whole
    // list take minutes on the in-memory engine), then single deletions push it over
    await deleteRecords(ROOMS, Array.from({ length: 1999 }, (_, i) => `d${i}`), 'gerant');
    await deleteRecords(ROOMS, ['d1999'], 'gerant');
    expect(await readTombstones()).toHaveLength(2000);
    await deleteRecords(ROOMS, ['d2000'], 'gerant');
    const list = await readTombstones();
    expect(list).toHaveLength(2000);
    expect(list[0].id).toBe('d1');
    expect(list.at(-1)?.id).toBe('d2000');
  });

  test('2001 single merges into the list in memory', () => {
    let list: Tombstone[] = [];
    for (let i = 0; i < 2001; i++) list = mergeTombstoneLists(list, [{ table: ROOMS, id: `d${i}`, deleted_at: 'x', deleted_by: 'g' }]);
    expect([list.length, list[0].id, list.at(-1)?.id]).toEqual([2000, 'd1', 'd2000']);
  });

  test('a stored value that is not a list reads as empty', async () => {
    const db = await openDb();
    await db.put(TABLE_META, { cle: TOMBSTONES_KEY, valeur: 'abîmé' });
    expect(await readTombstones()).toEqual([]);
    await deleteRecords(ROOMS, ['x'], 'gerant');
    expect((await readTombstones()).map((t) => t.id)).toEqual(['x']);
  });

  test('merge keeps positions, appends new pairs and caps at 2000', async () => {
    await deleteRecords(ROOMS, ['a', 'b'], 'gerant');
    const t = (table: string, id: string): Tombstone => ({ table, id, deleted_at: '2026-12-01T00:00:00.000Z', deleted_by: 'distant' });
    const merged = await mergeTombstones([t(ROOMS, 'b'), t('autre_table', 'z')]);
    expect(merged.map((x) => [x.table, x.id, x.deleted_by])).toEqual([
      [ROOMS, 'a', 'gerant'], [ROOMS, 'b', 'distant'], ['autre_table', 'z', 'distant'],
    ]);
    expect(await readTombstones()).toEqual(merged);
    const many = Array.from({ length: 2000 }, (_, i) => t(ROOMS, `m${i}`));
    const capped = await mergeTombstones(many);
    expect(capped).toHaveLength(2000);
    expect(capped[0].id).toBe('m0');
  });

  test('received tombstones delete local records without journaling foreign tables', async () => {
    await upsertRecord(ROOMS, { ...room, id: 'r1' }, 'gerant');
    await upsertRecord('sejours_passages', { id: 's1', client_nom: 'X' }, 'gerant');
    const t = (table: string, id: string): Tombstone => ({ table, id, deleted_at: '2026-12-01T00:00:00.000Z', deleted_by: 'distant' });

    expect(await applyReceivedTombstones([t('comptes', 'r1'), t('inconnue', 's1')], 'gerant')).toBe(0);
    expect(await readTable(ROOMS)).toHaveLength(1);
    expect((await readTombstones()).map((x) => x.table)).toEqual(['comptes', 'inconnue']);
    expect((await rawJournal()).map((e) => e.action)).toEqual(['CREATION', 'CREATION']);

    expect(await applyReceivedTombstones([t(ROOMS, 'r1'), t(ROOMS, 'absent'), t('sejours_passages', ''), t('sejours_passages', 's1')], 'gerant')).toBe(2);
    expect(await readTable(ROOMS)).toEqual([]);
    expect(await readTable('sejours_passages')).toEqual([]);
    expect((await readTombstones())).toHaveLength(6);
    expect((await rawJournal()).at(-1)).toMatchObject({ action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=2', utilisateur: 'gerant' });
    expect(await applyReceivedTombstones([], 'gerant')).toBe(0);
  });
});
