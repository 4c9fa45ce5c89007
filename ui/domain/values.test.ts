import { describe, expect, test } from 'vitest';
import {
  checkQuickCreate,
  checkRecordBeforeSave,
  columnTotal,
  compareDates,
  dateSegmentAt,
  displayToIso,
  evaluateComputed,
  filterNumberInput,
  formatMontant,
  isAmountLike,
  isoToDisplay,
  maskDateInput,
  numberForInput,
  todayDisplay,
  validateDateProgressive,
  validateDateStrict,
} from './values';
import { moduleById } from './catalogue';
import type { FieldDefinition } from './types';

const FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MONTH = 'Le mois doit être compris entre 01 et 12.';
const YEAR = "L'année doit être comprise entre 1900 et 2100.";
const DAY = 'Le jour doit être compris entre 01 et 31.';
const REQUIRED = 'La date est obligatoire (format JJ/MM/AAAA).';

describe('strict date check', () => {
  test.each([
    ['20/11/2026', '2026-11-20'],
    ['29/02/2028', '2028-02-29'],
    ['29/02/2000', '2000-02-29'],
    ['15/06/2100', '2100-06-15'],
    ['01/01/1900', '1900-01-01'],
    ['  31/12/2026 ', '2026-12-31'],
  ])('%s is valid → %s', (text, iso) => {
    expect(validateDateStrict(text)).toEqual({ valide: true, iso });
  });

  test.each([
    ['12/20/26', FORMAT],
    ['1/2/2026', FORMAT],
    ['2026-12-01', FORMAT],
    ['', FORMAT],
    ['15/13/2026', MONTH],
    ['15/00/2026', MONTH],
    ['15/06/1899', YEAR],
    ['15/06/2101', YEAR],
    ['31/02/2026', "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['29/02/2027', "La date 29/02/2027 n'existe pas dans le calendrier."],
    ['29/02/1900', "La date 29/02/1900 n'existe pas dans le calendrier."],
    ['31/04/2026', "La date 31/04/2026 n'existe pas dans le calendrier."],
    ['00/05/2026', "La date 00/05/2026 n'existe pas dans le calendrier."],
    // the month is checked before the year, the year before the day
    ['32/13/1800', MONTH],
    ['32/12/1800', YEAR],
  ])('%s → %s', (text, message) => {
    expect(validateDateStrict(text)).toEqual({ valide: false, message });
  });
});

describe('progressive date check while typing', () => {
  test.each([
    ['', true, REQUIRED],
    ['   ', true, REQUIRED],
    ['', false, null],
    ['3', true, null],
    ['32', true, DAY],
    ['00', true, DAY],
    ['15/1', true, null],
    ['15/13', true, MONTH],
    ['15/00/2', true, MONTH],
    ['31/02/202', true, null],
    ['31/02/2026', true, "La date 31/02/2026 n'existe pas dans le calendrier."],
    ['29/02/2028', true, null],
    ['15/06/1899', true, YEAR],
  ])('%j (required %s) → %s', (text, req, message) => {
    const r = validateDateProgressive(text, req);
    expect(r).toEqual(message === null ? { valide: true } : { valide: false, message });
  });
});

describe('date entry mask', () => {
  test('typing 2,0,1,1,2,0,2,6 one key at a time shows 20/11/2026', () => {
    let shown = '';
    const seen: string[] = [];
    for (const key of '20112026') {
      shown = maskDateInput(shown + key);
      seen.push(shown);
    }
    expect(seen).toEqual(['2', '20', '20/1', '20/11', '20/11/2', '20/11/20', '20/11/202', '20/11/2026']);
  });

  test.each([
    ['2026-12-01', '01/12/2026'],
    [' 2026-12-01T10:00:00Z', '01/12/2026'],
    ['1/2/2026', '12/20/26'],
    ['20/11/', '20/11'],
    ['20112026999', '20/11/2026'],
    ['ab', ''],
    ['31022026', '31/02/2026'],
  ])('%j → %j', (typed, masked) => {
    expect(maskDateInput(typed)).toBe(masked);
  });

  test('"1/2/2026" typed with slashes is refused on leaving: only 8 characters', () => {
    expect(validateDateStrict(maskDateInput('1/2/2026'))).toEqual({ valide: false, message: FORMAT });
  });
});

describe('ISO and display forms, today, sorting, segments', () => {
  test('conversions', () => {
    expect(isoToDisplay('2026-11-29')).toBe('29/11/2026');
    expect(isoToDisplay('2026-11-29T08:00:00.000Z')).toBe('29/11/2026');
    expect(isoToDisplay('29/11/2026')).toBe('29/11/2026');
    expect(isoToDisplay('n/a')).toBe('n/a');
    expect(displayToIso('29/11/2026')).toBe('2026-11-29');
    expect(displayToIso('31/02/2026')).toBe('');
  });

  test('today uses the local calendar date', () => {
    expect(todayDisplay(new Date(2026, 0, 5, 23, 59))).toBe('05/01/2026');
    expect(todayDisplay()).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
  });

  test('dates sort through their ISO form, other texts as text', () => {
    const values = ['01/12/2026', '29/11/2026', '15/01/2027', 'abc', '28/11/2026'];
    expect([...values].sort(compareDates)).toEqual(['28/11/2026', '29/11/2026', '01/12/2026', '15/01/2027', 'abc']);
  });

  test.each([
    [0, [0, 2]], [2, [0, 2]], [3, [3, 5]], [5, [3, 5]], [6, [6, 10]], [10, [6, 10]],
  ])('caret %i selects %j', (caret, range) => {
    expect(dateSegmentAt(caret)).toEqual(range);
  });
});

describe('amount format', () => {
  test.each([
    [1234567, 'FCFA', '1 234 567 FCFA'],
    [-1500, 'FCFA', '-1 500 FCFA'],
    ['', 'FCFA', '0 FCFA'],
    [undefined, 'FCFA', '0 FCFA'],
    ['abc', 'FCFA', '0 FCFA'],
    [2.5, 'FCFA', '3 FCFA'],
    [-2.5, 'FCFA', '-2 FCFA'],
    [-0.4, 'FCFA', '0 FCFA'],
    [999, 'FCFA', '999 FCFA'],
    [1000, 'FCFA', '1 000 FCFA'],
    ['36000', 'CDF', '36 000 CDF'],
    [Infinity, 'FCFA', '0 FCFA'],
  ])('%j %s → %s', (v, devise, out) => {
    expect(formatMontant(v, devise)).toBe(out);
  });

  test('default label is FCFA and groups use a plain space', () => {
    expect(formatMontant(1000000)).toBe('1\u0020000\u0020000 FCFA');
  });

  test('amount-like fields', () => {
    const cases: [Pick<FieldDefinition, 'cle' | 'type'>, boolean][] = [
      [{ cle: 'prix_unitaire', type: 'montant' }, true],
      [{ cle: 'valeur_stock', type: 'calcule' }, true],
      [{ cle: 'reste_a_payer', type: 'calcule' }, true],
      [{ cle: 'recette_jour', type: 'calcule' }, true],
      [{ cle: 'moyenne', type: 'calcule' }, false],
      [{ cle: 'quantite', type: 'entier' }, false],
      [{ cle: 'montant_note', type: 'texte' }, false],
    ];
    for (const [f, expected] of cases) expect(isAmountLike(f), f.cle).toBe(expected);
  });

  test('column totals: missing counts 0, non-finite skipped, nearest hundredth', () => {
    const rows = [{ m: 0.1 }, { m: 0.2 }, { m: '' }, {}, { m: 'x' }, { m: '1000' }, { m: Infinity }];
    expect(columnTotal(rows, 'm')).toBe(1000.3);
    expect(columnTotal([], 'm')).toBe(0);
  });
});

describe('number entry filter and display', () => {
  test.each([
    ['25 000', 25000],
    ['25\u00A0000', 25000],
    ['25\u202F000', 25000],
    // A comma or point before one or two final digits is a decimal part, rounded halves up …
    ['18 000,00', 18000],
    ['1,5', 2],
    ['12,50', 13],
    ['12.49', 12],
    ['1.250,50', 1251],
    ['-1,5', -1],
    [',5', 1],
    // … before three digits it groups thousands …
    ['18.000', 18000],
    ['1.250.000', 1250000],
    ['18,000', 18000],
    ['1,250,000', 1250000],
    // … and anything else reads as digits and "-" only.
    ['18 000,', 18000],
    ['1,5000', 15000],
    ['1234.567', 1234567],
    ['-500', -500],
    ['12abc', 12],
    ['1-2', ''],
    ['', ''],
    ['-', ''],
    ['abc', ''],
    ['0', 0],
  ])('%j → %j', (typed, value) => {
    expect(filterNumberInput(typed)).toBe(value);
  });

  test('a decimal field keeps the point', () => {
    expect(filterNumberInput('1,5', true)).toBe(1.5);
    expect(filterNumberInput('-.', true)).toBe('');
    expect(filterNumberInput('.', true)).toBe('');
  });

  test.each([
    [25000, false, '25 000'],
    [25000, true, '25000'],
    ['1234567', false, '1 234 567'],
    ['12 500,75', false, '12 500'],
    [-1500, false, '-1 500'],
    ['', false, ''],
    [null, false, ''],
    [undefined, true, ''],
    ['abc', false, 'abc'],
  ])('%j (focused %s) shows %j', (v, focused, shown) => {
    expect(numberForInput(v, focused)).toBe(shown);
  });
});

describe('computed fields and checks before saving', () => {
  const stays = moduleById('module2')!;
  const cash = moduleById('module5')!;

  test('a new stay shows 0 until filled; 2 × 18000 with 25000 paid leaves 11000; overpaid leaves 0', () => {
    const empty = evaluateComputed(stays.champs, { quantite: '', prix_unitaire: '' });
    expect([formatMontant(empty.montant_total), formatMontant(empty.reste_a_payer)]).toEqual(['0 FCFA', '0 FCFA']);
    const v = evaluateComputed(stays.champs, { quantite: 2, prix_unitaire: 18000, montant_verse: 25000 });
    expect([v.montant_total, v.reste_a_payer]).toEqual([36000, 11000]);
    expect(evaluateComputed(stays.champs, { quantite: 2, prix_unitaire: 18000, montant_verse: 50000 }).reste_a_payer).toBe(0);
    expect(formatMontant(v.montant_total, 'CDF')).toBe('36 000 CDF');
  });

  const validCash = {
    reference_mvt: 'CAI-2026-0001', date_mvt: '29/11/2026', type_mouvement: 'Entrée', numero_chambre: '',
    designation: 'Recette', receptionniste: 'Awa', mode_paiement: 'Espèces', montant_mvt: 6500, statut: 'Validé',
  };

  test('a valid cash movement passes (the optional room may stay empty)', () => {
    expect(checkRecordBeforeSave(cash.champs, validCash)).toEqual([]);
  });

  test('every failing field gets its own message, in field order', () => {
    const values = { ...validCash, reference_mvt: '   ', date_mvt: '31/02/2026', designation: undefined, montant_mvt: -500 };
    expect(checkRecordBeforeSave(cash.champs, values)).toEqual([
      { cle: 'reference_mvt', message: 'Le champ « Réf. caisse » est obligatoire.' },
      { cle: 'date_mvt', message: "La date 31/02/2026 n'existe pas dans le calendrier." },
      { cle: 'designation', message: 'Le champ « Libellé opération » est obligatoire.' },
      { cle: 'montant_mvt', message: 'Le champ « Montant » ne peut pas être négatif.' },
    ]);
  });

  test('an empty required date gives the required message, not the date message', () => {
    expect(checkRecordBeforeSave(cash.champs, { ...validCash, date_mvt: '' })).toEqual([
      { cle: 'date_mvt', message: 'Le champ « Date garde » est obligatoire.' },
    ]);
  });

  test('-500 typed in "Montant" is accepted while typing and refused on save', () => {
    const typed = filterNumberInput('-500');
    expect(typed).toBe(-500);
    expect(checkRecordBeforeSave(cash.champs, { ...validCash, montant_mvt: typed })[0].message).toBe(
      'Le champ « Montant » ne peut pas être négatif.',
    );
  });

  const ORDER = "La date de départ ne peut pas précéder la date d'arrivée.";
  test.each([
    ['module2', '29/11/2026', '28/11/2026', [['date_depart', ORDER]]],
    ['module3', '05/12/2026', '04/12/2026', [['date_depart', ORDER]]],
    ['module3', '01/01/2027', '31/12/2026', [['date_depart', ORDER]]],
    ['module2', '29/11/2026', '29/11/2026', []],
    ['module3', '31/12/2026', '01/01/2027', []],
    // An arrival that is itself wrong gets its own message; the order is not judged on it.
    ['module2', '31/02/2026', '01/01/2026', [['date_arrivee', "La date 31/02/2026 n'existe pas dans le calendrier."]]],
  ])('%s: arrival %s, departure %s', (id, arrivee, depart, expected) => {
    const def = moduleById(id)!;
    const failures = checkRecordBeforeSave(def.champs, { date_arrivee: arrivee, date_depart: depart });
    expect(failures.filter((f) => f.cle.startsWith('date_')).map((f) => [f.cle, f.message])).toEqual(expected);
  });

  test('a room number already in the table is refused, case and spaces ignored, but not against itself', () => {
    const rooms = moduleById('module1')!;
    const existing = { records: [{ id: 'a', numero_chambre: 'CH-101' }, { id: 'b', numero_chambre: 'CH 205' }] };
    const numberMessage = (numero: string, editedId?: string) =>
      checkRecordBeforeSave(rooms.champs, { numero_chambre: numero }, { ...existing, editedId })
        .find((f) => f.cle === 'numero_chambre')?.message;
    expect(numberMessage(' ch-101 ')).toBe('Ce numéro de chambre existe déjà.');
    expect(numberMessage('ch205')).toBe('Ce numéro de chambre existe déjà.');
    expect(numberMessage('CH-102')).toBeUndefined();
    expect(numberMessage('CH-101', 'a')).toBeUndefined();
    expect(checkQuickCreate(rooms.champs.slice(0, 1), { numero_chambre: 'Ch-101' }, existing)).toEqual({
      cle: 'numero_chambre',
      message: 'Ce numéro de chambre existe déjà.',
    });
  });

  test('an empty optional date is valid', () => {
    const f: FieldDefinition[] = [{ cle: 'date_fin', libelle: 'Date fin', type: 'date' }];
    expect(checkRecordBeforeSave(f, { date_fin: '' })).toEqual([]);
    expect(checkRecordBeforeSave(f, { date_fin: '12/20/26' })).toEqual([{ cle: 'date_fin', message: FORMAT }]);
  });

  test('quick create: first failure only, date message prefixed with the label, no negative rule', () => {
    const rooms = moduleById('module1')!;
    const shown = rooms.champs.slice(0, 6);
    expect(checkQuickCreate(shown, { numero_chambre: 'CH-1', categorie: '', etage_zone: '', equipements: '' })).toEqual({
      cle: 'categorie',
      message: 'Le champ « Catégorie chambre » est obligatoire.',
    });
    const dated = cash.champs.slice(0, 6);
    expect(checkQuickCreate(dated, { ...validCash, date_mvt: '31/02/2026', designation: '' })).toEqual({
      cle: 'date_mvt',
      message: "Date garde : La date 31/02/2026 n'existe pas dans le calendrier.",
    });
    expect(checkQuickCreate(cash.champs, { ...validCash, montant_mvt: -500 })).toBeNull();
  });
});
