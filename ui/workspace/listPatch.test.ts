import { describe, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import type { ModuleRecord, SortDirection } from '../domain/types';
import { newestFirst, sortRecords } from './listLogic';
import { patchNewestFirst, patchSorted, type ListPatch } from './listPatch';
import { sortedList } from './useSortedList';

const stays = moduleById('module2')!;
const at = (minute: number) => new Date(Date.UTC(2026, 10, 1, 8, minute)).toISOString();

function stay(n: number, minute: number, extra: Partial<ModuleRecord> = {}): ModuleRecord {
  return {
    id: `s${n}`,
    op_uuid: `op${n}`,
    version_enregistrement: 1,
    cree_le: at(minute),
    modifie_le: at(minute),
    est_exemple: false,
    est_formation: false,
    numero_fiche: `F-${n}`,
    client_nom: ['Émile', 'anne', 'Zoé', 'Bruno', 'anne'][n % 5],
    date_arrivee: `${String((n % 27) + 1).padStart(2, '0')}/11/2026`,
    montant_total: [5000, 12000, 5000, 70000, 0][n % 5],
    ...extra,
  };
}

const base = Array.from({ length: 40 }, (_, i) => stay(i, i));

// The patch after a save: the edited row takes the newest time, a new row arrives, one row goes.
const cases: [string, ListPatch][] = [
  ['an edit (the row moves)', { removed: new Set(['s7']), added: [stay(7, 100, { client_nom: 'Aline', montant_total: 12000 })] }],
  ['a creation tied on every sort key', { removed: new Set(['s99']), added: [stay(99, 101, { client_nom: 'anne', montant_total: 5000, date_arrivee: '02/11/2026' })] }],
  ['a deletion', { removed: new Set(['s3', 's11']), added: [] }],
  ['a row from another device, older than the newest', { removed: new Set(['s50']), added: [stay(50, 20, { modifie_le: new Date(Date.UTC(2026, 10, 1, 8, 20, 30)).toISOString() })] }],
];
const sorts: [string, SortDirection][] = [
  ['client_nom', 'asc'],
  ['client_nom', 'desc'],
  ['montant_total', 'asc'],
  ['date_arrivee', 'desc'],
  ['', 'asc'],
];

function fullyPatched(list: readonly ModuleRecord[], p: ListPatch): ModuleRecord[] {
  return newestFirst([...list.filter((r) => !p.removed.has(r.id)), ...p.added]);
}

describe('a patched list is the list a full sort gives', () => {
  const loaded = newestFirst(base);
  test.each(cases)('%s', (_name, patch) => {
    const records = patchNewestFirst(loaded, patch);
    expect(records?.map((r) => r.id)).toEqual(fullyPatched(loaded, patch).map((r) => r.id));
    for (const [column, direction] of sorts) {
      const sorted = sortRecords(stays, loaded, column, direction);
      const expected = sortRecords(stays, fullyPatched(loaded, patch), column, direction);
      expect(patchSorted(stays, sorted, column, direction, patch)?.map((r) => r.id), `${column} ${direction}`).toEqual(expected.map((r) => r.id));
    }
  });

  test('a large import is sorted in full, not placed row by row', () => {
    const many = Array.from({ length: 201 }, (_, i) => stay(1000 + i, 200 + i));
    const patch = { removed: new Set<string>(), added: many };
    expect(patchNewestFirst(loaded, patch)).toBeNull();
    const data = { records: fullyPatched(loaded, patch), patched: { from: loaded, patch } };
    sortedList(stays, { records: loaded }, 'client_nom', 'asc');
    expect(sortedList(stays, data, 'client_nom', 'asc').map((r) => r.id)).toEqual(
      sortRecords(stays, data.records, 'client_nom', 'asc').map((r) => r.id),
    );
  });
});
