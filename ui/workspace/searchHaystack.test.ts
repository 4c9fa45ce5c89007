import { describe, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import { ALL_STATUSES, buildSearchIndex, filterRecords, filterStep, newestFirst } from './listLogic';
import { compactNumberForm, searchQueryForm } from './searchHaystack';

describe('telephone numbers match whatever spacing was typed', () => {
  test.each([
    ['06 512 48 30', '065124830'],
    ['+242 06 512 48 30', '+242065124830'],
    ['06.512.48 30', '06.512.4830'],
    ['065124830', null],
    ['Chambre 12', null],
    ['27/11/2026', null],
    ['12 h 30', null],
  ])('stored %j is also searched as %j', (value, compact) => {
    expect(compactNumberForm(value)).toBe(compact);
  });

  test.each([
    ['06 512', '06512'],
    ['06  512 48 30', '065124830'],
    ['+242 06', '+24206'],
    ['065124830', '065124830'],
    ['jean 06', 'jean 06'],
    ['ch 12', 'ch 12'],
  ])('query %j is searched as %j', (q, form) => {
    expect(searchQueryForm(q)).toBe(form);
  });

  const stays = moduleById('module2')!;
  const stay = (id: string, telephone: string) =>
    ({ id, numero_fiche: `SEJ-${id}`, client_nom: `Client ${id}`, telephone, est_exemple: false, est_formation: false }) as unknown as ModuleRecord;
  const all = newestFirst([stay('1', '06 512 48 30'), stay('2', '+242065124830'), stay('3', '05 550 12 12')]);
  const found = (q: string) => filterRecords(stays, all, buildSearchIndex(all), q, ALL_STATUSES).map((r) => r.id).sort();

  test.each([
    ['065124830', ['1', '2']],
    ['06 512', ['1', '2']],
    ['06 512 48 30', ['1', '2']],
    ['0651 2483 0', ['1', '2']],
    ['+242 06 512', ['2']],
    ['05 550', ['3']],
    ['512 12', []],
  ])('%j finds %j', (q, ids) => {
    expect(found(q)).toEqual(ids);
    // Typing it key by key finds the same.
    let step = null;
    for (let i = 1; i <= q.length; i++) step = filterStep(stays, all, q.slice(0, i), ALL_STATUSES, step);
    expect(step!.result.map((r) => r.id).sort()).toEqual(ids);
  });
});
