import { describe, expect, test } from 'vitest';
import { MODULES, moduleById } from './catalogue';
import { computeFields, evaluateIndicators, generateValue, isActiveRecord, newRecordDefaults, takenValues, toNumber } from './records';

const mod = (id: string) => {
  const m = moduleById(id);
  if (!m) throw new Error(id);
  return m;
};

describe('toNumber', () => {
  test.each([
    [18000, 18000],
    ['25000', 25000],
    [' 12 ', 12],
    ['2,5', 2.5],
    ['', 0],
    [undefined, 0],
    [null, 0],
    ['abc', 0],
    ['12abc', 0],
    [Number.NaN, 0],
    [Infinity, 0],
    [true, 0],
    [-300, -300],
  ])('%j → %d', (v, n) => expect(toNumber(v)).toBe(n));
});

describe('new record defaults', () => {
  const now = new Date(1781517601234); // 15/06/2026, epoch milliseconds ending in 1234

  test('generators, dates, first options, empty otherwise', () => {
    expect(newRecordDefaults(mod('module1'), now)).toEqual({
      numero_chambre: 'CHA-2026-1234',
      categorie: 'Standard ventilée',
      etage_zone: 'Rez-de-chaussée',
      equipements: '',
      quantite_stock: '',
      tarif_passage: '',
      prix_unitaire: '',
      valeur_stock: '',
      date_maj: '15/06/2026',
      statut: 'Libre & prête',
      observations: '',
    });
    const cash = newRecordDefaults(mod('module5'), now);
    expect([cash.reference_mvt, cash.date_mvt, cash.type_mouvement, cash.mode_paiement, cash.statut, cash.numero_chambre]).toEqual(
      ['CAI-2026-1234', '15/06/2026', 'Entrée', 'Espèces', 'Validé', ''],
    );
    const stay = newRecordDefaults(mod('module2'), now);
    // A night is sold by default: departure the next day, across a year's end too.
    expect([stay.numero_fiche, stay.date_arrivee, stay.date_depart, stay.quantite]).toEqual(['SEJ-2026-1234', '15/06/2026', '16/06/2026', '']);
    expect(newRecordDefaults(mod('module2'), new Date(2026, 11, 31, 23, 30)).date_depart).toBe('01/01/2027');
  });

  test("dates follow the given day (the hotel's, before its day change), references the clock", () => {
    const atOne = new Date(2027, 0, 1, 1, 0, 0, 4321);
    const stay = newRecordDefaults(mod('module2'), atOne, [], new Date(2026, 11, 31));
    expect([stay.numero_fiche, stay.date_arrivee, stay.date_depart]).toEqual(['SEJ-2027-4321', '31/12/2026', '01/01/2027']);
    expect(newRecordDefaults(mod('module5'), atOne, [], new Date(2026, 11, 31)).date_mvt).toBe('31/12/2026');
  });

  test('four digits even when the milliseconds end in zeros', () => {
    const d = new Date(1781517600007);
    expect(newRecordDefaults(mod('module3'), d).reference_resa).toBe('RES-2026-0007');
    expect(newRecordDefaults(mod('module4'), d).reference_menage).toBe('MEN-2026-0007');
  });

  test.each([
    ['the free number itself', [], 'SEJ-2026-1234'],
    ['the next free number', ['SEJ-2026-1234', 'SEJ-2026-1235'], 'SEJ-2026-1236'],
    ['case and spaces ignored', [' sej-2026-1234 ', 'SEJ-2026 -1235'], 'SEJ-2026-1236'],
    ['another year does not count', ['SEJ-2025-1234'], 'SEJ-2026-1234'],
  ])('a reference already in the table is never handed out again: %s', (_case, numbers, expected) => {
    const existing = (numbers as string[]).map((numero_fiche) => ({ numero_fiche }));
    expect(newRecordDefaults(mod('module2'), now, existing).numero_fiche).toBe(expected);
  });

  test('the search wraps past 9999 and grows a fifth digit only when all 10 000 are used', () => {
    const gen = { genre: 'reference', prefixe: 'CAI-' } as const;
    const at9999 = new Date(1781517609999);
    expect(generateValue(gen, at9999, takenValues([{ ref: 'CAI-2026-9999' }], 'ref'))).toBe('CAI-2026-0000');
    const all = Array.from({ length: 10000 }, (_, n) => ({ ref: `CAI-2026-${String(n).padStart(4, '0')}` }));
    expect(generateValue(gen, at9999, takenValues(all, 'ref'))).toBe('CAI-2026-10000');
  });

  test('one hundred stays opened at colliding instants get one hundred distinct numbers', () => {
    // Every instant ends in the same four digits: the old generator gave all of them one number.
    const stays = mod('module2');
    const rows: { numero_fiche: unknown }[] = [];
    for (let i = 0; i < 100; i++) {
      const at = new Date(1781517600007 + i * 10000);
      rows.push({ numero_fiche: newRecordDefaults(stays, at, rows).numero_fiche });
    }
    expect(new Set(rows.map((r) => r.numero_fiche)).size).toBe(100);
  });
});

describe('computed fields', () => {
  test.each([
    ['module2', { quantite: 2, prix_unitaire: 18000, montant_verse: 25000 }, { montant_total: 36000, reste_a_payer: 11000 }],
    ['module2', { quantite: 2, prix_unitaire: 18000, montant_verse: 50000 }, { montant_total: 36000, reste_a_payer: 0 }],
    ['module2', { quantite: '', prix_unitaire: '', montant_verse: '' }, { montant_total: 0, reste_a_payer: 0 }],
    ['module2', { quantite: '3', prix_unitaire: 'n/a', montant_verse: 1000 }, { montant_total: 0, reste_a_payer: 0 }],
    ['module2', { quantite: -2, prix_unitaire: 5000, montant_verse: 0 }, { montant_total: 0, reste_a_payer: 0 }],
    ['module3', { montant_attendu: 35000, montant_verse: 50000 }, { reste_a_payer: 0 }],
    ['module3', { montant_attendu: 35000, montant_verse: 15000 }, { reste_a_payer: 20000 }],
    ['module1', { quantite_stock: 2, prix_unitaire: 18000 }, { valeur_stock: 36000 }],
    ['module1', {}, { valeur_stock: 0 }],
  ])('%s %j', (id, values, expected) => {
    expect(computeFields(mod(id), values)).toMatchObject(expected);
  });

  test('other fields are kept and the input is not changed', () => {
    const input = { quantite: 1, prix_unitaire: 5000, client_nom: 'X' };
    const out = computeFields(mod('module2'), input);
    expect(out).toMatchObject({ client_nom: 'X', montant_total: 5000 });
    expect(input).not.toHaveProperty('montant_total');
  });
});

describe('indicators', () => {
  const examples = (i: number) => MODULES[i].exemples.map((e) => computeFields(MODULES[i], e));

  test.each([
    ['module1', [90000, 0, 1, 4]],
    ['module2', [116000, 11000, 1, 3]],
    ['module3', [40000, 88000, 1, 3]],
    ['module4', [16000, 2, 3]],
    ['module5', [124500, 24000, 100500, 2]],
  ])('examples of %s → %j', (id, figures) => {
    const i = MODULES.findIndex((m) => m.id === id);
    expect(evaluateIndicators(MODULES[i], examples(i)).map((v) => v.valeur)).toEqual(figures);
  });

  test('labels and amount flags', () => {
    expect(MODULES.map((m) => m.indicateurs.map((i) => `${i.estMontant ? '€' : '#'}${i.libelle}`))).toEqual([
      ['€Valeur totale du stock', '#Articles en alerte stock', '#Chambres (Libre & prête)', '#Total chambres'],
      ['€Montant total des séjours', '€Reste à recouvrer', '#Séjours (En cours)', '#Total séjours'],
      ['€Total encaissé', '€Reste à recouvrer', '#Réservations (Confirmée)', '#Total réservations'],
      ['€Total coût produits', '#Ménage & Linge (Chambre prête)', '#Total ménage & linge'],
      ['€Total entrées', '€Total sorties', '€Solde net', '#Caisse Réception (Validé)'],
    ]);
  });

  test.each([
    ['Entrée', 6500, 0],
    ['Extra bar / petit-déj', 6500, 0],
    ['Sortie', 0, 6500],
    ['Charge hôtel', 0, 6500],
  ])('a %s of 6 500 is money in (+%d) or out (+%d)', (type, moreIn, moreOut) => {
    const m = mod('module5');
    const before = evaluateIndicators(m, examples(4)).map((v) => v.valeur);
    const after = evaluateIndicators(m, [...examples(4), { type_mouvement: type, montant_mvt: 6500, statut: 'En attente' }]);
    expect(after.map((v) => v.valeur)).toEqual([before[0] + moreIn, before[1] + moreOut, before[2] + moreIn - moreOut, before[3]]);
  });

  test('a cancelled reservation is left out of sums but counted', () => {
    const m = mod('module3');
    const cancelled = computeFields(m, { montant_attendu: 30000, montant_verse: 10000, statut: 'Annulée' });
    expect(evaluateIndicators(m, [...examples(2), cancelled]).map((v) => v.valeur)).toEqual([40000, 88000, 1, 4]);
    expect([isActiveRecord(cancelled), isActiveRecord({ statut: 'annulée' }), isActiveRecord({})]).toEqual([false, true, true]);
  });

  test('rooms without a bed count or marked "Stock bas" are alerts', () => {
    const m = mod('module1');
    const rooms = [{ quantite_stock: 0 }, { quantite_stock: '' }, { quantite_stock: 'deux' }, { quantite_stock: 3, statut: 'Stock bas' }, { quantite_stock: 1 }];
    expect(evaluateIndicators(m, rooms)[1].valeur).toBe(4);
  });
});
