import { describe, expect, test } from 'vitest';
import { amountRefusal, formatMontantInsecable, readAmount } from './amounts';
import { amountRefusals, readTypedAmount } from './values';
import type { FieldDefinition } from './types';

describe('readAmount: amounts written the French way', () => {
  test.each([
    ['25 000,00 FCFA', 25000],
    ['25\u00A0000 FCFA', 25000],
    ['25\u202F000,00\u00A0F CFA', 25000],
    ['12,5 F', 13],
    ['12,4 F', 12],
    ['-12,5', -12],
    ['1.250.000', 1250000],
    ['25.000', 25000],
    ['12.5', 13],
    ['1,250,000', 1250000],
    ['1.250.000,50 FCFA', 1250001],
    ['1,250,000.49', 1250000],
    ['-3 000', -3000],
    ['\u22123 000', -3000],
    ['+242', 242],
    ['XAF 3 000', 3000],
    ['75000', 75000],
    ['0', 0],
    [' 18 000 ', 18000],
  ])('%j → %d', (text, expected) => {
    expect(readAmount(text)).toBe(expected);
  });

  test.each([[''], ['   '], ['abc'], ['12 FCFA de plus'], ['1-2'], ['1,2,3'], ['12,5,0'], ['1.2.3'], ['FCFA'], ['--5'], [null], [undefined], [Number.NaN]])(
    '%j is unreadable',
    (text) => {
      expect(readAmount(text)).toBeNull();
    },
  );

  test('a number is rounded with the same rule', () => {
    expect(readAmount(2.5)).toBe(3);
    expect(readAmount(-2.5)).toBe(-2);
  });
});

test('document amounts keep their digit groups together', () => {
  expect(formatMontantInsecable(1250000)).toBe('1\u00A0250\u00A0000\u00A0FCFA');
  expect(formatMontantInsecable(-1500, 'F')).toBe('-1\u00A0500\u00A0F');
});

describe('a typed amount holding letters is refused, never read as its digits', () => {
  test.each([
    // typed, what the input keeps, refused at saving
    ['15k', '15k', true],
    ['15 K', '15 K', true],
    ['2 millions', '2 millions', true],
    ['1O 000', '1O 000', true], // a letter O for a zero
    ['15 000 FCFA', 15000, false],
    ['15 000 F', 15000, false],
    ['XAF 3 000', 3000, false],
    ['18 000,00', 18000, false],
    ['15000', 15000, false],
    ['', '', false],
    ['-', '', false],
  ] as const)('%j keeps %j', (typed, kept, refused) => {
    expect(readTypedAmount(typed)).toBe(kept);
    expect(amountRefusal('Montant', kept) !== null).toBe(refused);
  });

  test('the message names the field and quotes what was typed', () => {
    expect(amountRefusal('Montant versé', ' 15k ')).toBe('« Montant versé » : montant illisible (« 15k »). Saisissez-le en chiffres, par exemple 15 000.');
  });

  test('only amount fields are checked, each under its own key', () => {
    const fields: FieldDefinition[] = [
      { cle: 'montant_verse', libelle: 'Montant versé', type: 'montant' },
      { cle: 'client_nom', libelle: 'Client', type: 'texte' },
      { cle: 'arrhes', libelle: 'Arrhes', type: 'montant' },
    ];
    expect(amountRefusals(fields, { montant_verse: '15k', client_nom: 'abc', arrhes: 5000 })).toEqual([
      { cle: 'montant_verse', message: expect.stringContaining('« 15k »') },
    ]);
  });
});
