import { beforeEach, expect, test } from 'vitest';
import { readTable, upsertRecord } from './records';
import { cachedTable, loadTable } from './tableCache';
import { freshDatabase } from './testing';

const ROOMS = 'chambres_hotel';

beforeEach(freshDatabase);

test('a table read again while the database is being replaced reads the new one, in memory and on disk', async () => {
  await upsertRecord(ROOMS, { id: 'avant', numero_chambre: 'CH-101' }, 'gerant');
  expect((await loadTable(ROOMS)).map((r) => r.id)).toEqual(['avant']);

  const replacing = freshDatabase();
  const during = loadTable(ROOMS);
  await replacing;

  expect(await during).toEqual([]);
  expect(cachedTable(ROOMS)).toEqual([]);
  expect(await readTable(ROOMS)).toEqual([]);
});
