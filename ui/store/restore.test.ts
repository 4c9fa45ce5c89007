import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CLOSES_KEY, readStoredCloses, replaceStoredCloses } from './cashCloses';
import { loadExamples } from './examples';
import { readTable } from './records';
import { restoreTables } from './restore';
import { freshDatabase } from './testing';

beforeEach(freshDatabase);
afterEach(() => vi.restoreAllMocks());

const before = { jour: '27/11/2026', le: '2026-11-27T21:00:00.000Z', par: 'gerant' };
const inBackup = { jour: '28/11/2026', le: '2026-11-28T21:00:00.000Z', par: 'awa' };
const room = { id: 'r1', numero_chambre: 'CH-9', version_enregistrement: 1, op_uuid: 'o', cree_le: 'a', modifie_le: 'b', est_exemple: false, est_formation: false };

describe('restoring the closed cash days with the tables', () => {
  test.each([
    ['the backup holds its closes', [inBackup], [inBackup]],
    ['a backup without the member leaves the list', undefined, [before]],
    ['an empty list in the backup empties it', [], []],
  ])('%s', async (_name, member, expected) => {
    await replaceStoredCloses([before]);
    await replaceStoredCloses([{ jour: '28/11/2026', par: 'stagiaire' }], true);
    await restoreTables({ chambres_hotel: [room], ...(member === undefined ? {} : { [CLOSES_KEY]: member }) }, 'gerant');
    expect(await readStoredCloses()).toEqual(expected);
    // A trainee's closes are this device's own: a backup never brings or takes them.
    expect(await readStoredCloses(true)).toEqual([{ jour: '28/11/2026', par: 'stagiaire' }]);
    expect(await readTable('chambres_hotel')).toEqual([room]);
  });

  test('closes that cannot be written leave the tables as they were, and tables that cannot be written leave the closes', async () => {
    await loadExamples('proprietaire');
    await replaceStoredCloses([before]);
    const rooms = await readTable('chambres_hotel');
    const put = IDBObjectStore.prototype.put;
    const failOn = (fails: (store: string, value: unknown) => boolean) =>
      vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args: Parameters<typeof put>) {
        if (fails(this.name, args[0])) throw new DOMException('Quota dépassé', 'QuotaExceededError');
        return put.apply(this, args);
      });

    failOn((store, value) => store === 'meta' && (value as { cle?: string }).cle === CLOSES_KEY);
    await expect(restoreTables({ chambres_hotel: [room], [CLOSES_KEY]: [inBackup] }, 'gerant')).rejects.toThrow();
    vi.restoreAllMocks();
    expect(await readTable('chambres_hotel')).toEqual(rooms);
    expect(await readStoredCloses()).toEqual([before]);

    failOn((store) => store === 'sejours_passages');
    await expect(restoreTables({ chambres_hotel: [room], sejours_passages: [{ ...room, id: 's1' }], [CLOSES_KEY]: [inBackup] }, 'gerant')).rejects.toThrow();
    vi.restoreAllMocks();
    expect(await readTable('chambres_hotel')).toEqual(rooms);
    expect(await readStoredCloses()).toEqual([before]);
  });
});
