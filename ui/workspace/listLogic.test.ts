import { describe, expect, test } from 'vitest';
import { MODULES, moduleById } from '../domain/catalogue';
import { computeFields, evaluateIndicators } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import {
  ALL_STATUSES,
  badgeColour,
  buildSearchIndex,
  countLine,
  filterRecords,
  filterStep,
  type FilterStep,
  listIndicators,
  newestFirst,
  nextSort,
  normaliseSearch,
  phoneAlign,
  phoneColumns,
  phoneSubline,
  phoneSublineText,
  recordLabel,
  sortRecords,
  compareSortKeys,
  sortKeyOf,
  sortKind,
} from './listLogic';
import { fieldByKey } from '../domain/catalogue';
import { canSearch, haystackOf, positionsHolding, prepareHaystack } from './searchHaystack';

const rooms = moduleById('module1')!;
const stays = moduleById('module2')!;

let seq = 0;
function rec(def: ModuleDefinition, values: Record<string, unknown>, extra: Partial<ModuleRecord> = {}): ModuleRecord {
  seq++;
  return {
    id: `id-${seq}`,
    op_uuid: `op-${seq}`,
    version_enregistrement: 1,
    cree_le: '2026-11-29T10:00:00.000Z',
    modifie_le: `2026-11-29T10:00:${String(seq % 60).padStart(2, '0')}.000Z`,
    est_exemple: false,
    est_formation: false,
    ...computeFields(def, values),
    ...extra,
  } as ModuleRecord;
}

const exampleRooms = rooms.exemples.map((e) => rec(rooms, { ...e }, { est_exemple: true }));

describe('search', () => {
  test.each([
    ['  Chambre VIP ', 'chambre vip'],
    ['Réservée', 'reservee'],
    ['ÉTAGE', 'etage'],
    ['Passage 2h–3h', 'passage 2h–3h'],
  ])('normalises %j to %j', (input, expected) => {
    expect(normaliseSearch(input)).toBe(expected);
  });

  const vip = rec(rooms, { ...rooms.exemples[0], numero_chambre: 'CH-301', categorie: 'Chambre VIP', observations: '' });
  const noted = rec(rooms, { numero_chambre: 'CH-302', categorie: 'Standard ventilée', observations: 'Petite CHÂMBRE sur cour' });
  const all = [...exampleRooms, vip, noted];
  const index = buildSearchIndex(all);

  test.each([
    ['reserve', ['CH-201']],
    ['RÉSERVÉE', ['CH-201']],
    ['chambre', ['CH-301', 'CH-302']],
    ['CHAMBRE', ['CH-301', 'CH-302']],
    ['18000', ['CH-101', 'CH-301']],
    ['', ['CH-101', 'CH-102', 'CH-201', 'CH-205', 'CH-301', 'CH-302']],
    ['introuvable', []],
  ])('query %j keeps %j', (query, expected) => {
    const got = filterRecords(rooms, all, index, query, ALL_STATUSES).map((r) => r.numero_chambre);
    expect(got).toEqual(expected);
  });

  test('value-by-value normalisation gives the text of the whole record normalised at once', () => {
    for (const r of all) {
      const whole = normaliseSearch(Object.values(r).filter((v) => v !== '' && v !== null && v !== undefined).join(' '));
      expect(index.get(r)).toBe(whole);
    }
  });

  test('envelope values and flags are searchable', () => {
    expect(filterRecords(rooms, all, index, vip.id, ALL_STATUSES)).toEqual([vip]);
    expect(filterRecords(rooms, exampleRooms, buildSearchIndex(exampleRooms), 'true', ALL_STATUSES)).toHaveLength(4);
  });

  test('status filter compares the exact option and combines with the search', () => {
    expect(filterRecords(rooms, all, index, '', 'Occupée').map((r) => r.numero_chambre)).toEqual(['CH-102']);
    expect(filterRecords(rooms, all, index, 'ch-1', 'Libre & prête').map((r) => r.numero_chambre)).toEqual(['CH-101']);
    expect(filterRecords(rooms, all, index, 'ch-102', 'Libre & prête')).toEqual([]);
  });
});

test('typing narrows the previous result and gives what a full search gives, backspace and filter included', () => {
  const all = newestFirst(exampleRooms);
  const steps: [string, string][] = [
    ['c', ALL_STATUSES], ['ch', ALL_STATUSES], ['cha', ALL_STATUSES], ['ch', ALL_STATUSES], ['chambre', ALL_STATUSES],
    ['chambre', 'Disponible'], ['chambre v', 'Disponible'], ['', 'Disponible'], ['RÉSERVÉE', ALL_STATUSES], ['reservee', ALL_STATUSES],
  ];
  let previous: FilterStep | null = null;
  for (const [query, status] of steps) {
    previous = filterStep(rooms, all, query, status, previous);
    expect(previous.result, `${query} / ${status}`).toEqual(filterRecords(rooms, all, buildSearchIndex(all), query, status));
  }
  // Typing on from "chambre" searched only what "chambre" matched.
  const wide = filterStep(rooms, all, 'chambre', ALL_STATUSES, null);
  const narrowed = filterStep(rooms, all, 'chambre vip', ALL_STATUSES, { ...wide, result: wide.result.slice(0, 1) });
  expect(narrowed.result.length).toBeLessThanOrEqual(1);
});

describe('filtering while typing over a larger list', () => {
  const cash = moduleById('module5')!;
  const make = (i: number) =>
    rec(cash, {
      reference_mvt: `CAI-${String(i).padStart(4, '0')}`,
      type_mouvement: ['Entrée', 'Sortie', 'Extra bar / petit-déj', 'Charge hôtel'][i % 4],
      designation: i % 4 === 2 ? `Boissons chambre ${100 + (i % 15)}` : `Nuitée client ${i}`,
      montant_mvt: 1000 + (i % 50) * 500,
      statut: ['Validé', 'Clôturé', 'En attente', 'À vérifier'][i % 4],
      observations: i % 9 ? '' : 'Écart de caisse signalé',
    });
  const words = (...ws: string[]) => ws.flatMap((w) => [...[...w].map((_, i) => w.slice(0, i + 1)), ...[...w].map((_, i) => w.slice(0, w.length - 1 - i))]);
  const plain = (list: readonly ModuleRecord[], q: string, status: string) => filterRecords(cash, list, buildSearchIndex(list), q, status);

  test('each step gives what a full search gives, across backspaces, a status change and a list changed by puts and removals', () => {
    let list = newestFirst(Array.from({ length: 600 }, (_, i) => make(i)));
    let previous: FilterStep | null = null;
    const check = (q: string, status: string) => {
      previous = filterStep(cash, list, q, status, previous);
      expect(previous.result, `${q} / ${status}`).toEqual(plain(list, q, status));
    };
    for (const q of words('boissons', 'ecart', 'client 42')) check(q, ALL_STATUSES);
    // A save and a deletion give a new list: nothing of the old one may be reused.
    const changed = { ...list[3], designation: 'Nuitée client 4242 corrigée' } as ModuleRecord;
    const gone = list.find((r) => r.designation === 'Nuitée client 421')!;
    list = [changed, ...list.filter((r) => r.id !== changed.id && r.id !== gone.id)];
    for (const q of ['client 424', 'client 42', 'client 4242', 'clien', 'client 42']) check(q, ALL_STATUSES);
    expect(previous!.result).toContain(changed);
    expect(previous!.result).not.toContain(gone);
    for (const q of words('client 4')) check(q, 'Validé');
  });

  test('a query seen before, or one that leaves nothing out, gives back the very list it gave before', () => {
    const list = newestFirst(Array.from({ length: 300 }, (_, i) => make(i)));
    const c = filterStep(cash, list, 'c', ALL_STATUSES, null);
    expect(c.result).toBe(list); // every reference starts with "cai-"
    const cl = filterStep(cash, list, 'cl', ALL_STATUSES, c);
    const cli = filterStep(cash, list, 'cli', ALL_STATUSES, cl);
    expect(cli.result).toBe(cl.result);
    const back = filterStep(cash, list, 'c', ALL_STATUSES, filterStep(cash, list, 'client 1', ALL_STATUSES, cli));
    expect(back.result).toBe(list);
    expect(filterStep(cash, list, 'cl', ALL_STATUSES, back).result).toBe(cl.result);
  });

  test('backspacing over a whole word finds every earlier list again', () => {
    const list = newestFirst(Array.from({ length: 300 }, (_, i) => make(i)));
    const typed = words('client 1');
    let step: FilterStep | null = null;
    const seen = new Map<string, readonly ModuleRecord[]>();
    for (const q of typed) {
      step = filterStep(cash, list, q, ALL_STATUSES, step);
      if (seen.has(q)) expect(step.result, q).toBe(seen.get(q));
      else seen.set(q, step.result);
    }
  });

  test('results kept for backspacing stay bounded whatever the number of queries', () => {
    const list = newestFirst(Array.from({ length: 50 }, (_, i) => make(i)));
    let step: FilterStep | null = null;
    for (let i = 0; i < 500; i++) step = filterStep(cash, list, i % 2 ? 'c' : `x${i}`, ALL_STATUSES, step);
    expect(step!.earlier!.size).toBeLessThanOrEqual(64);
  });
});

describe('one string for the whole list', () => {
  const texts = ['ab', '', 'abab', 'ba', 'b', 'zab', 'a\u0000b', 'aaa'];
  const list = texts.map((t, i) => ({ id: `t${i}`, t }) as unknown as ModuleRecord);
  const h = haystackOf(list, (r) => String(r.t));
  const naive = (q: string, within: number[] | null) => (within ?? texts.map((_, i) => i)).filter((i) => texts[i].includes(q));

  test.each([
    ['a', null],
    ['ab', null],
    ['ba', null],
    ['aa', null],
    ['bz', null], // "b" ends one row, "z" starts the next: no match over the boundary
    ['zzz', null],
    ['ab', [0, 3, 5]],
    ['b', [1, 4, 7]],
    ['a', [7]],
    ['ab', []],
  ] as [string, number[] | null][])('%j among %j', (q, within) => {
    expect(positionsHolding(h, q, within && Int32Array.from(within))).toEqual(naive(q, within));
  });

  test('built in slices while idle, it is the haystack built in one go, and a list given meanwhile starts afresh', () => {
    const many = Array.from({ length: 1000 }, (_, i) => ({ id: `m${i}`, t: `row ${i}` }) as unknown as ModuleRecord);
    const other = many.slice(0, 300);
    const textOf = (r: ModuleRecord) => String(r.t);
    expect(prepareHaystack(many, textOf, -1)).toBe(false); // stops after its first 256 rows
    expect(prepareHaystack(other, textOf, -1)).toBe(false);
    let slices = 1;
    while (!prepareHaystack(many, textOf, -1)) slices++;
    expect(slices).toBe(4);
    const sliced = haystackOf(many, textOf);
    const whole = haystackOf([...many], textOf);
    expect(sliced.text).toBe(whole.text);
    expect([...sliced.starts]).toEqual([...whole.starts]);
    expect(positionsHolding(sliced, 'row 99', null)).toEqual([99, 990, 991, 992, 993, 994, 995, 996, 997, 998, 999]);
  });

  test('a query holding the separator is searched row by row, and finds what a full search finds', () => {
    expect(canSearch('a\u0000b')).toBe(false);
    const rooms2 = [rec(rooms, { observations: 'x\u0000y' }), rec(rooms, { observations: 'x' }), rec(rooms, { observations: 'y' })];
    const step = filterStep(rooms, rooms2, 'x\u0000y', ALL_STATUSES, null);
    expect(step.result).toEqual([rooms2[0]]);
  });
});

describe('sorting', () => {
  const ids = (rs: ModuleRecord[], key: string) => rs.map((r) => r[key]);

  test('amounts sort as numbers, empty as 0', () => {
    const rs = [rec(rooms, { prix_unitaire: 18000 }), rec(rooms, { prix_unitaire: 12000 }), rec(rooms, { prix_unitaire: '' }), rec(rooms, { prix_unitaire: 9000 })];
    expect(ids(sortRecords(rooms, rs, 'prix_unitaire', 'asc'), 'prix_unitaire')).toEqual(['', 9000, 12000, 18000]);
    expect(ids(sortRecords(rooms, rs, 'prix_unitaire', 'desc'), 'prix_unitaire')).toEqual([18000, 12000, 9000, '']);
  });

  test('computed amounts sort as numbers', () => {
    const rs = [rec(stays, { quantite: 10, prix_unitaire: 1000 }), rec(stays, { quantite: 2, prix_unitaire: 900 })];
    expect(ids(sortRecords(stays, rs, 'montant_total', 'asc'), 'montant_total')).toEqual([1800, 10000]);
  });

  test('dates sort by day order, other texts after as text', () => {
    const rs = ['29/11/2026', '27/11/2026', '01/12/2025', '28/11/2026'].map((d) => rec(stays, { date_arrivee: d }));
    expect(ids(sortRecords(stays, rs, 'date_arrivee', 'asc'), 'date_arrivee')).toEqual(['01/12/2025', '27/11/2026', '28/11/2026', '29/11/2026']);
  });

  test('texts use French collation (accents and case do not push words to the end)', () => {
    const rs = ['Zoé', 'élodie', 'Émile', 'adèle', 'Eric'].map((n) => rec(stays, { client_nom: n }));
    expect(ids(sortRecords(stays, rs, 'client_nom', 'asc'), 'client_nom')).toEqual(['adèle', 'élodie', 'Émile', 'Eric', 'Zoé']);
  });

  test('ties keep the incoming order in both directions', () => {
    const [a, b, c] = [rec(rooms, { prix_unitaire: 5 }), rec(rooms, { prix_unitaire: 1 }), rec(rooms, { prix_unitaire: 5 })];
    expect(sortRecords(rooms, [a, b, c], 'prix_unitaire', 'asc')).toEqual([b, a, c]);
    expect(sortRecords(rooms, [a, b, c], 'prix_unitaire', 'desc')).toEqual([a, c, b]);
    expect(sortRecords(rooms, [c, b, a], 'prix_unitaire', 'desc')).toEqual([c, a, b]);
  });

  test.each([
    ['date_arrivee', 'asc'],
    ['date_arrivee', 'desc'],
    ['montant_total', 'asc'],
    ['montant_total', 'desc'],
    ['client_nom', 'desc'],
  ] as const)('%s %s gives what a plain comparator sort gives on repeated, odd and missing values', (column, direction) => {
    const days = ['29/11/2026', '01/12/2025', '', 'bientôt', '29/11/2026', undefined, '3/4/2026', '01/12/2025'];
    const rs = Array.from({ length: 64 }, (_, i) =>
      rec(stays, { date_arrivee: days[i % days.length], quantite: i % 5, prix_unitaire: i % 3 ? 1000 : 'abc', client_nom: ['Éa', 'eb', 'Ea', ''][i % 4] }),
    );
    const kind = sortKind(fieldByKey(stays, column));
    const sign = direction === 'desc' ? -1 : 1;
    const plain = rs
      .map((r, i) => ({ r, i }))
      .sort((a, b) => compareSortKeys(kind, sortKeyOf(kind, a.r, column), sortKeyOf(kind, b.r, column)) * sign || a.i - b.i)
      .map((x) => x.r);
    expect(sortRecords(stays, rs, column, direction)).toEqual(plain);
  });

  test('clicking a header flips the same column, starts another ascending', () => {
    expect(nextSort({ column: 'a', direction: 'asc' }, 'a')).toEqual({ column: 'a', direction: 'desc' });
    expect(nextSort({ column: 'a', direction: 'desc' }, 'a')).toEqual({ column: 'a', direction: 'asc' });
    expect(nextSort({ column: 'a', direction: 'desc' }, 'b')).toEqual({ column: 'b', direction: 'asc' });
  });

  test('loading order is newest change first', () => {
    const a = rec(rooms, {}, { modifie_le: '2026-01-01T00:00:00.000Z' });
    const b = rec(rooms, {}, { modifie_le: '2026-03-01T00:00:00.000Z' });
    const c = rec(rooms, {}, { modifie_le: '2026-02-01T00:00:00.000Z' });
    expect(newestFirst([a, b, c])).toEqual([b, c, a]);
  });
});

describe('indicators and count line', () => {
  const exampleStays = stays.exemples.map((e) => rec(stays, { ...e }, { est_exemple: true }));
  const real = [rec(stays, { quantite: 1, prix_unitaire: 10000, montant_verse: 0, statut: 'En cours' }), rec(stays, { quantite: 2, prix_unitaire: 5000, montant_verse: 10000, statut: 'Soldé' })];

  test('examples are left out as soon as one real record is displayed', () => {
    const figures = (rows: readonly ModuleRecord[]) => listIndicators(stays, rows).map((v) => v.valeur);
    const expected = (rows: readonly ModuleRecord[]) => evaluateIndicators(stays, rows).map((v) => v.valeur);
    expect(figures([...exampleStays, ...real])).toEqual(expected(real));
    expect(figures(exampleStays)).toEqual(expected(exampleStays));
    expect(figures([])).toEqual([0, 0, 0, 0]);
    // A row replaced by a write counts with its new values.
    const paid = { ...real[0], reste_a_payer: 0, statut: 'Soldé' };
    expect(figures([paid, real[1]])).toEqual(expected([paid, real[1]]));
    expect(figures([paid, real[1]])).not.toEqual(figures(real));
  });

  test.each([
    [[], true, '0 élément'],
    [[real[0]], true, '1 élément'],
    [real, true, '2 éléments'],
    [null, true, '3 éléments (exemples)'],
    ['mixed', true, '5 éléments'],
    [null, false, '3 éléments (exemples) · Lecture seule'],
    [real, false, '2 éléments · Lecture seule'],
  ] as const)('count line %#', (which, canWrite, expected) => {
    const list = which === null ? exampleStays : which === 'mixed' ? [...exampleStays, ...real] : [...which];
    expect(countLine(list, canWrite)).toBe(expected);
  });
});

describe('phone columns', () => {
  test.each([
    ['module1', ['numero_chambre', 'prix_unitaire', 'statut']],
    ['module2', ['numero_fiche', 'date_arrivee', 'montant_total']],
    ['module3', ['reference_resa', 'date_arrivee', 'montant_attendu']],
    ['module4', ['reference_menage', 'date_menage', 'statut']],
    ['module5', ['reference_mvt', 'date_mvt', 'montant_mvt']],
  ])('%s', (id, expected) => {
    expect(phoneColumns(moduleById(id)!)).toEqual(expected);
  });

  test.each([
    ['module1', null, ''],
    ['module2', { name: 'client_nom', room: 'numero_chambre' }, 'CH-101 · Awa Ngoma'],
    ['module3', { name: 'client_nom', room: 'numero_chambre' }, 'CH-101 · Awa Ngoma'],
    ['module4', null, ''],
    ['module5', null, ''],
  ])('%s: the guest and the room under the reference', (id, line, text) => {
    const got = phoneSubline(moduleById(id)!);
    expect(got).toEqual(line);
    if (got) expect(phoneSublineText(got, { client_nom: ' Awa Ngoma ', numero_chambre: 'CH-101' } as unknown as ModuleRecord)).toBe(text);
  });

  test('a guest without a room yet reads the name alone', () => {
    expect(phoneSublineText({ name: 'client_nom', room: 'numero_chambre' }, { client_nom: 'Awa Ngoma', numero_chambre: '' } as unknown as ModuleRecord)).toBe('Awa Ngoma');
  });

  test('a status column goes last and the amount column replaces the last filler', () => {
    const def = {
      ...rooms,
      colonnes: ['numero_chambre', 'statut', 'categorie', 'etage_zone', 'date_maj', 'valeur_stock'],
    } as ModuleDefinition;
    // valeur_stock is computed but its key names no phone amount word: it is a plain filler.
    expect(phoneColumns(def)).toEqual(['numero_chambre', 'categorie', 'statut']);
    const withAmount = { ...def, colonnes: ['numero_chambre', 'categorie', 'etage_zone', 'date_maj', 'tarif_passage', 'equipements'] } as ModuleDefinition;
    expect(phoneColumns(withAmount)).toEqual(['numero_chambre', 'categorie', 'tarif_passage']);
  });

  test('alignment: amounts and counts right, status and dates centred', () => {
    expect(phoneAlign(fieldByKey(rooms, 'prix_unitaire'))).toBe('right');
    expect(phoneAlign(fieldByKey(rooms, 'quantite_stock'))).toBe('right');
    expect(phoneAlign(fieldByKey(rooms, 'statut'))).toBe('center');
    expect(phoneAlign(fieldByKey(rooms, 'date_maj'))).toBe('center');
    expect(phoneAlign(fieldByKey(rooms, 'numero_chambre'))).toBe('left');
  });
});

describe('record label and badge colour', () => {
  test.each([
    [{ id: 'x', numero_chambre: 'CH-101', designation: '' }, 'CH-101'],
    [{ id: 'x', reference_mvt: 'CAI-1', designation: ' Petit-déjeuner ' }, 'Petit-déjeuner'],
    [{ id: 'x', client_nom: 'M. A', reference_resa: '', numero_fiche: 'SEJ-1' }, 'SEJ-1'],
    [{ id: 'abc', client_nom: 'M. A' }, 'abc'],
    [{ id: 'x', numero: 'N-1', numero_chambre: 'CH-1' }, 'N-1'],
  ])('label of %j', (r, expected) => {
    expect(recordLabel(r)).toBe(expected);
  });

  test.each([
    ['Confirmée', 'vert'],
    ['Validé', 'vert'],
    ['En cours', 'orange'],
    ['En attente', 'orange'],
    ['Annulée', 'rouge'],
    ['Archivé', 'gris'],
    ['Libre & prête', 'bleu'],
    ['Soldé', 'bleu'],
    ['', 'bleu'],
  ])('badge of %j is %s', (s, colour) => {
    expect(badgeColour(s)).toBe(colour);
  });

  test('the catalogue statuses: green for Confirmée and Validé, orange for En cours and En attente, red for Annulée, blue otherwise', () => {
    const statuses = new Set(MODULES.flatMap((m) => m.champs.find((f) => f.type === 'statut')!.options!));
    const colours: Record<string, string[]> = {};
    for (const o of [...statuses].sort()) (colours[badgeColour(o)] ??= []).push(o);
    expect(colours).toEqual({
      vert: ['Confirmée', 'Validé'],
      orange: ['En attente', 'En cours'],
      rouge: ['Annulée'],
      bleu: [
        'Acompte', 'Arrhes reçues', 'Chambre prête', 'Clôturé', 'Honorée', 'Incident technique', 'Libre & prête',
        'Maintenance', 'Non présentée', 'Occupée', 'Réservée', 'Soldé', 'À faire', 'À nettoyer', 'À vérifier',
      ],
    });
  });
});
