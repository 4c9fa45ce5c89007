import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Conflict } from '../domain/conflict';
import { APPLIED_OPS_KEY } from './appliedOps';
import { settleConflict } from './bulk';
import { PENDING_CONFLICTS_KEY, readKeptConflicts } from './conflictsStore';
import { openDb, TABLE_META } from './db';
import { deleteRecords, readRecord, upsertRecord } from './records';
import { applyPulledChange, onConflicts, onRecordChange, saveRecord, type PulledChange } from './source';
import { freshDatabase, rawJournal } from './testing';
import { readTombstones } from './tombstones';

const ROOMS = 'chambres_hotel';

let reported: Conflict[] = [];
let stopConflicts: () => void = () => undefined;
beforeEach(async () => {
  await freshDatabase();
  reported = [];
  stopConflicts = onConflicts((list) => reported.push(...list));
});
afterEach(() => {
  stopConflicts();
  vi.restoreAllMocks();
});

/** A room at version 3, as if edited twice after its creation. */
async function roomAtVersion3(): Promise<void> {
  await upsertRecord(ROOMS, { id: 'r1', numero_chambre: '101', statut: 'Libre & prête' }, 'proprietaire');
  await upsertRecord(ROOMS, { id: 'r1', prix_unitaire: 15000 }, 'proprietaire');
  await upsertRecord(ROOMS, { id: 'r1', prix_unitaire: 16000 }, 'proprietaire');
}

async function metaValue(cle: string): Promise<unknown> {
  return (await (await openDb()).get(TABLE_META, cle))?.valeur;
}

describe('the door checks the version a write started from', () => {
  test.each<[string, number | null, 'ecrit' | 'conflit', number]>([
    ['based on an older version: conflict, nothing written', 2, 'conflit', 3],
    ['based on the stored version: written', 3, 'ecrit', 4],
    ['no base (a change made from the row just read): written', null, 'ecrit', 4],
  ])('%s', async (_name, base, expected, versionAfter) => {
    await roomAtVersion3();
    const out = await saveRecord(ROOMS, { id: 'r1', statut: 'À nettoyer' }, { user: 'proprietaire', base });
    expect(out.ok).toBe(expected === 'ecrit');
    expect((await readRecord(ROOMS, 'r1'))?.version_enregistrement).toBe(versionAfter);
    if (expected === 'conflit') {
      expect((await readRecord(ROOMS, 'r1'))?.statut).toBe('Libre & prête');
      // The typed values are kept for the conflict dialog, the stored row on the other side.
      expect(reported).toHaveLength(1);
      expect(reported[0]).toMatchObject({ table: ROOMS, id: 'r1', local: { statut: 'À nettoyer' }, distant: { version_enregistrement: 3 }, stocke: 'distant', versionStockee: 3 });
      expect(await readKeptConflicts()).toEqual(reported);
    } else expect(reported).toEqual([]);
  });

  test('an edit of a deleted record is a conflict, never a re-creation; a new record with that id is not', async () => {
    await roomAtVersion3();
    await deleteRecords(ROOMS, ['r1'], 'gerant');
    expect((await readTombstones())[0]).toMatchObject({ id: 'r1', version: 3 });
    const edit = await saveRecord(ROOMS, { id: 'r1', statut: 'Occupée' }, { user: 'proprietaire', base: 3 });
    expect(edit.ok).toBe(false);
    expect(await readRecord(ROOMS, 'r1')).toBeUndefined();
    expect(reported[0]).toMatchObject({ id: 'r1', distant: null, versionStockee: 0 });
    // A creation (no base) still re-creates and drops the tombstone, as the write path always did.
    expect((await saveRecord(ROOMS, { id: 'r1', numero_chambre: '101' }, { user: 'proprietaire' })).ok).toBe(true);
    expect(await readTombstones()).toEqual([]);
  });
});

test('a save may name its journal action; without one it is a creation or a modification', async () => {
  await saveRecord(ROOMS, { id: 'r1', numero_chambre: '101' }, { user: 'awa' });
  await saveRecord(ROOMS, { id: 'r1', statut: 'À nettoyer' }, { user: 'awa', base: 1, action: 'DEPART' });
  await saveRecord(ROOMS, { id: 'r1', statut: 'Occupée' }, { user: 'awa', base: 2 });
  expect((await rawJournal()).map((e) => `${e.action} ${e.details}`)).toEqual(['CREATION version=1', 'DEPART version=2', 'MODIFICATION version=3']);
});

describe('changes pulled from a phone', () => {
  const change = (over: Partial<PulledChange> = {}): PulledChange => ({
    op_uuid: 'op-phone-1',
    type: 'upsert',
    table: ROOMS,
    record: { id: 'r1', statut: 'Occupée', version_enregistrement: 4, est_exemple: true, cree_le: '1999-01-01T00:00:00.000Z' },
    base_version: 3,
    utilisateur: 'amina',
    ...over,
  });

  test('written under the phone user with this side\'s envelope; a re-delivered operation is skipped, even after a later write', async () => {
    await roomAtVersion3();
    expect(await applyPulledChange(change())).toBe('ecrit');
    const stored = await readRecord(ROOMS, 'r1');
    // The phone cannot mark a real record as an example, nor date it.
    expect(stored).toMatchObject({ statut: 'Occupée', version_enregistrement: 4, op_uuid: 'op-phone-1', est_exemple: false });
    expect(stored?.cree_le).not.toBe('1999-01-01T00:00:00.000Z');
    await upsertRecord(ROOMS, { id: 'r1', statut: 'Libre & prête' }, 'proprietaire');
    expect(await applyPulledChange(change({ base_version: undefined }))).toBe('deja');
    expect((await readRecord(ROOMS, 'r1'))?.statut).toBe('Libre & prête');
    expect((await rawJournal()).filter((e) => e.utilisateur === 'amina').map((e) => e.details)).toEqual(['version=4']);
    // A re-delivered deletion too.
    const del = change({ op_uuid: 'op-phone-2', type: 'delete', id: 'r1', record: undefined });
    expect(await applyPulledChange(del)).toBe('ecrit');
    await upsertRecord(ROOMS, { id: 'r1', numero_chambre: '101' }, 'proprietaire');
    expect(await applyPulledChange(del)).toBe('deja');
    expect(await readRecord(ROOMS, 'r1')).toBeDefined();
  });

  test('an example stays one only while the phone does not clear the mark', async () => {
    await (await openDb()).put(ROOMS, { id: 'ex-module1-1', op_uuid: 'op-ex-module1-1', version_enregistrement: 1, cree_le: 'x', modifie_le: 'x', est_exemple: true, est_formation: false });
    await applyPulledChange(change({ op_uuid: 'a', record: { id: 'ex-module1-1', statut: 'Occupée' }, base_version: 1 }));
    expect((await readRecord(ROOMS, 'ex-module1-1'))?.est_exemple).toBe(true);
    await applyPulledChange(change({ op_uuid: 'b', record: { id: 'ex-module1-1', est_exemple: false }, base_version: 2 }));
    expect((await readRecord(ROOMS, 'ex-module1-1'))?.est_exemple).toBe(false);
  });

  test.each<[string, number | undefined, boolean, 'ecrit' | 'conflit']>([
    ['based on an older version than the owner\'s', 2, false, 'conflit'],
    ['based on the owner\'s version', 3, false, 'ecrit'],
    ['an edit of a record the owner deleted', 3, true, 'conflit'],
    ['a change from an older server (no base)', undefined, false, 'ecrit'],
  ])('%s', async (_name, base, deleted, expected) => {
    await roomAtVersion3();
    if (deleted) await deleteRecords(ROOMS, ['r1'], 'proprietaire');
    const before = await readRecord(ROOMS, 'r1');
    expect(await applyPulledChange(change({ base_version: base }))).toBe(expected);
    expect((await metaValue(APPLIED_OPS_KEY)) as string[]).toContain('op-phone-1');
    if (expected === 'conflit') {
      expect(await readRecord(ROOMS, 'r1')).toEqual(before);
      const kept = await readKeptConflicts();
      expect(kept).toEqual([expect.objectContaining({ id: 'r1', source: 'wifi', local: before ?? null, distant: expect.objectContaining({ statut: 'Occupée' }) })]);
      expect(reported.map((c) => c.id)).toEqual(['r1']);
      // Delivered again: neither written nor a second conflict.
      expect(await applyPulledChange(change({ base_version: base }))).toBe('deja');
      expect(reported).toHaveLength(1);
    }
  });

  test('a failure in any step leaves the record, the journal, the applied list and the kept conflicts as before', async () => {
    await roomAtVersion3();
    const snapshot = async () => [await readRecord(ROOMS, 'r1'), await rawJournal(), await metaValue(APPLIED_OPS_KEY), await metaValue(PENDING_CONFLICTS_KEY)];
    const before = await snapshot();
    const put = IDBObjectStore.prototype.put;
    for (const failing of ['meta', 'journal', ROOMS]) {
      vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
        if (this.name === failing) throw new DOMException('Espace de stockage plein', 'QuotaExceededError');
        return put.apply(this, args);
      });
      const add = IDBObjectStore.prototype.add;
      vi.spyOn(IDBObjectStore.prototype, 'add').mockImplementation(function (this: IDBObjectStore, ...args) {
        if (this.name === failing) throw new DOMException('Espace de stockage plein', 'QuotaExceededError');
        return add.apply(this, args);
      });
      await expect(applyPulledChange(change())).rejects.toThrow('Espace de stockage plein');
      // A refused change writes only meta (the applied list and the kept conflict), together.
      if (failing === 'meta') await expect(applyPulledChange(change({ op_uuid: 'op-c', base_version: 1 }))).rejects.toThrow();
      vi.restoreAllMocks();
      expect(await snapshot()).toEqual(before);
    }
  });
});

describe('one change feed', () => {
  test('every committed write reaches the feed once it is stored; a refused one does not', async () => {
    const seen: string[] = [];
    const stop = onRecordChange((c) => seen.push(`${c.table}:${[...c.put.map((r) => `${r.id}@${r.version_enregistrement}`), ...c.removed.map((id) => `-${id}`)].join(',')}`));
    await saveRecord(ROOMS, { id: 'r1', numero_chambre: '101' }, { user: 'proprietaire' });
    await applyPulledChange({ op_uuid: 'p1', type: 'upsert', table: ROOMS, record: { id: 'r1', statut: 'Occupée' }, base_version: 1, utilisateur: 'amina' });
    await saveRecord(ROOMS, { id: 'r1', statut: 'x' }, { user: 'proprietaire', base: 1 });
    await applyPulledChange({ op_uuid: 'p2', type: 'delete', table: ROOMS, id: 'r1', utilisateur: 'amina' });
    stop();
    expect(seen).toEqual([`${ROOMS}:r1@1`, `${ROOMS}:r1@2`, `${ROOMS}:-r1`]);
  });
});

describe('settling a conflict', () => {
  test('writes only against the row the conflict saw; a row that moved comes back to be compared again', async () => {
    await roomAtVersion3();
    const kept = { ...(await readRecord(ROOMS, 'r1'))!, statut: 'Occupée', version_enregistrement: 5 };
    expect(await settleConflict(ROOMS, 'r1', kept, 2, 'proprietaire', 'CONFLIT_RESOLU_LOCAL')).toEqual({ status: 'change', stored: expect.objectContaining({ version_enregistrement: 3 }) });
    expect((await readRecord(ROOMS, 'r1'))?.version_enregistrement).toBe(3);
    expect(await settleConflict(ROOMS, 'r1', kept, 3, 'proprietaire', 'CONFLIT_RESOLU_LOCAL')).toEqual({ status: 'ecrit' });
    expect(await readRecord(ROOMS, 'r1')).toMatchObject({ statut: 'Occupée', version_enregistrement: 5 });
    // Choosing the side where it was deleted deletes it here, with its tombstone.
    expect(await settleConflict(ROOMS, 'r1', null, 5, 'proprietaire', 'CONFLIT_RESOLU_DISTANT')).toEqual({ status: 'ecrit' });
    expect(await readRecord(ROOMS, 'r1')).toBeUndefined();
    expect(await readTombstones()).toEqual([expect.objectContaining({ id: 'r1', version: 5, deleted_by: 'proprietaire' })]);
    // Keeping a deletion made here writes nothing back.
    expect(await settleConflict(ROOMS, 'r1', null, 0, 'proprietaire', 'CONFLIT_RESOLU_LOCAL')).toEqual({ status: 'ecrit' });
    expect(await readRecord(ROOMS, 'r1')).toBeUndefined();
  });
});
