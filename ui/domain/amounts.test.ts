import { describe, expect, test } from 'vitest';
import { formatMontantInsecable, readAmount } from './amounts';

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
