import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MODULE_TABLE_NAMES, withTx } from './db';
import { deleteRecords, readTable, upsertRecord } from './records';
import { applyReceivedTombstones } from './tombstones';
import { eraseExamples, loadExamples } from './examples';
import { restoreTables } from './restore';
import { mergeReceived, writeResolution } from './bulk';
import { cachedTable, loadTable, onTableChange, recordWrites, tableReads, type TableChange } from './tableCache';
import { freshDatabase } from './testing';

const ROOMS = 'chambres_hotel';
const STAYS = 'sejours_passages';
const room = (id: string, numero: string) => ({ id, numero_chambre: numero, categorie: 'Standard', prix_unitaire: 15000 });

beforeEach(freshDatabase);
afterEach(() => vi.restoreAllMocks());

const byId = <T extends { id: string }>(rows: readonly T[]) => [...rows].sort((a, b) => (a.id < b.id ? -1 : 1));

/** Reads every table into memory, then gives the number of full reads done so far per table. */
async function loadAll(): Promise<Record<string, number>> {
  for (const t of MODULE_TABLE_NAMES) await loadTable(t);
  return { ...tableReads };
}

/** The memory copy of every table is the database's content, and nothing was read again for it. */
async function expectPatchedNotReread(readsBefore: Record<string, number>): Promise<void> {
  for (const t of MODULE_TABLE_NAMES) {
    const inMemory = cachedTable(t);
    expect(inMemory, `${t} doit rester en mémoire`).not.toBeNull();
    expect(byId(inMemory!)).toEqual(byId(await readTable(t)));
  }
  expect(tableReads).toEqual(readsBefore);
}

describe('every write patches the tables in memory', () => {
  const filled = async () => {
    await upsertRecord(ROOMS, room('r1', 'CH-101'), 'gerant');
    await upsertRecord(ROOMS, room('r2', 'CH-102'), 'gerant');
  };
  const writes: [string, () => Promise<unknown>][] = [
    ['creation', () => upsertRecord(ROOMS, room('r3', 'CH-103'), 'gerant')],
    ['edit', () => upsertRecord(ROOMS, { id: 'r1', prix_unitaire: 18000 }, 'gerant')],
    ['replayed write', async () => {
      const r = await readTable(ROOMS);
      return upsertRecord(ROOMS, { ...r[0], prix_unitaire: 1 }, 'gerant');
    }],
    ['training write', () => upsertRecord(STAYS, { numero_fiche: 'F-1' }, 'eleve', true)],
    ['deletion (one id missing)', () => deleteRecords(ROOMS, ['r1', 'absent'], 'gerant')],
    ['received tombstones', () =>
      applyReceivedTombstones([{ table: ROOMS, id: 'r2', deleted_at: '2026-11-01T00:00:00.000Z', deleted_by: 'x' }], 'gerant')],
    ['received package (one added, one replaced, one deleted)', () =>
      mergeReceived(
        new Map([[ROOMS, [{ ...room('r9', 'CH-109'), version_enregistrement: 1 }, { ...room('r1', 'CH-101'), version_enregistrement: 5 }]]]) as never,
        [{ table: ROOMS, id: 'r2', deleted_at: '2026-11-01T00:00:00.000Z', deleted_by: 'x' }],
        'gerant',
        (_t, local, incoming) => ({
          added: incoming.filter((r) => !local.some((l) => l.id === r.id)),
          replaced: incoming.filter((r) => local.some((l) => l.id === r.id)),
          conflicts: [],
        }),
      )],
    ['conflict resolution', async () => {
      const [r1] = (await readTable(ROOMS)).filter((r) => r.id === 'r1');
      return writeResolution(ROOMS, { ...r1, prix_unitaire: 1, version_enregistrement: 9 }, 'gerant', 'CONFLIT_RESOLU');
    }],
    ['example load', () => loadExamples('gerant')],
    ['example erase', async () => {
      await loadExamples('gerant');
      return eraseExamples('gerant');
    }],
  ];

  test.each(writes)('%s', async (_name, write) => {
    await filled();
    const reads = await loadAll();
    const heard: TableChange[] = [];
    const stop = onTableChange((c) => heard.push(c));
    await write();
    stop();
    await expectPatchedNotReread(reads);
    expect(heard.some((c) => c.reset)).toBe(false);
  });

  test('a restore replaces the table: it is read again, and open screens hear of it', async () => {
    await filled();
    await loadAll();
    const heard: TableChange[] = [];
    const stop = onTableChange((c) => heard.push(c));
    await restoreTables({ [ROOMS]: [{ ...room('z9', 'CH-900'), version_enregistrement: 3 }] }, 'gerant');
    stop();
    expect(heard).toEqual([expect.objectContaining({ table: ROOMS, reset: true })]);
    expect((await loadTable(ROOMS)).map((r) => r.id)).toEqual(['z9']);
  });

  test('a write that aborts leaves the memory copy as it was', async () => {
    await filled();
    const before = await loadTable(ROOMS);
    await expect(
      withTx(ROOMS, 'readwrite', async (tx) => {
        const row = { ...before[0], prix_unitaire: 1 };
        await tx.objectStore(ROOMS).put(row);
        recordWrites(tx, ROOMS, [row]);
        throw new Error('échec');
      }),
    ).rejects.toThrow('échec');
    expect(cachedTable(ROOMS)).toBe(before);
  });

  test('a write that does not say what it changed is never served stale: the table is read again', async () => {
    await filled();
    const reads = (await loadAll())[ROOMS];
    await withTx(ROOMS, 'readwrite', async (tx) => {
      await tx.objectStore(ROOMS).delete('r1');
    });
    expect((await loadTable(ROOMS)).map((r) => r.id)).toEqual(['r2']);
    expect(tableReads[ROOMS]).toBe(reads + 1);
  });

  test('a write committed while the table is being read is not lost', async () => {
    await filled();
    const loading = loadTable(ROOMS);
    await upsertRecord(ROOMS, room('r3', 'CH-103'), 'gerant');
    await deleteRecords(ROOMS, ['r1'], 'gerant');
    await loading;
    expect(byId(cachedTable(ROOMS)!).map((r) => r.id)).toEqual(['r2', 'r3']);
  });
});

describe('the memory copy is what a map keyed by id gives, order included', () => {
  type Step = { put: string[]; removed?: string[] };
  const many = (from: number, n: number) => Array.from({ length: n }, (_, i) => `m${from + i}`);
  // Few ids are looked up by scanning, many by an index built once: both paths, and their mix.
  const sequences: [string, Step[]][] = [
    ['new rows, edits in place, removals', [{ put: ['a', 'b', 'c'] }, { put: ['b'] }, { put: ['d'], removed: ['a'] }, { put: ['a'] }]],
    ['removed and put again in one change moves to the end', [{ put: ['a', 'b', 'c'] }, { put: ['a'], removed: ['a'] }]],
    ['one id twice in a change: first place, last value', [{ put: ['a', 'b'] }, { put: ['c', 'a', 'c'] }]],
    ['removal of ids never stored', [{ put: ['a'] }, { put: [], removed: ['zz', 'a', 'yy'] }, { put: ['b'] }]],
    ['a large change, then small ones', [{ put: many(0, 40) }, { put: ['m3', 'x'], removed: ['m7'] }, { put: many(30, 20), removed: many(0, 5) }, { put: ['m0'] }]],
  ];

  test.each(sequences)('%s', async (_name, steps) => {
    await loadTable(ROOMS);
    const model = new Map<string, ReturnType<typeof room> & { v: number }>();
    let v = 0;
    for (const step of steps) {
      const handedOut = cachedTable(ROOMS)!;
      const before = [...handedOut];
      const put = step.put.map((id) => ({ ...room(id, `CH-${id}`), v: ++v }));
      const removed = step.removed ?? [];
      await withTx(ROOMS, 'readwrite', async (tx) => {
        const store = tx.objectStore(ROOMS);
        for (const id of removed) await store.delete(id);
        for (const r of put) await store.put(r as never);
        recordWrites(tx, ROOMS, put as never, removed);
      });
      for (const id of removed) model.delete(id);
      for (const r of put) model.set(r.id, r);
      expect(cachedTable(ROOMS)).toEqual([...model.values()]);
      // A list handed out earlier is a snapshot: later changes do not reach into it.
      expect(handedOut).toEqual(before);
    }
    expect(byId(cachedTable(ROOMS)!)).toEqual(byId(await readTable(ROOMS)));
  });
});

describe('another page of the same origin', () => {
  /** A second page: its own copy of the store modules, over the same database, hearing the same channels. */
  async function otherPage() {
    vi.resetModules();
    const records = await import('./records');
    const cache = await import('./tableCache');
    return { ...records, ...cache };
  }

  async function until(check: () => boolean): Promise<void> {
    const deadline = Date.now() + 3000;
    while (!check()) {
      if (Date.now() > deadline) throw new Error('jamais vu');
      await new Promise((r) => setTimeout(r, 5));
    }
  }

  const ids = (rows: readonly { id: string }[] | null) => (rows ? [...rows].map((r) => r.id).sort() : null);

  test("sees this page's writes, and this page sees its writes, without reading the table again", async () => {
    await upsertRecord(ROOMS, room('r1', 'CH-101'), 'gerant');
    const other = await otherPage();
    await loadTable(ROOMS);
    await other.loadTable(ROOMS);
    const reads = tableReads[ROOMS];

    const edited = await upsertRecord(ROOMS, { id: 'r1', prix_unitaire: 21000 }, 'gerant');
    await until(() => other.cachedTable(ROOMS)?.[0]?.prix_unitaire === 21000);
    expect(other.cachedTable(ROOMS)).toEqual([edited]);

    const heard: string[] = [];
    onTableChange((c) => heard.push(...c.removed));
    await other.upsertRecord(ROOMS, room('r2', 'CH-102'), 'gerant');
    await other.deleteRecords(ROOMS, ['r1'], 'gerant');
    await until(() => ids(cachedTable(ROOMS))?.join() === 'r2');
    expect(heard).toContain('r1');
    expect(tableReads[ROOMS]).toBe(reads);
  });
});
