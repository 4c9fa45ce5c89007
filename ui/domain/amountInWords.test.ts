import { describe, expect, test } from 'vitest';
import { amountInWords, numberInWords } from './amountInWords';

describe('numberInWords', () => {
  test.each([
    [0, 'zéro'],
    [1, 'un'],
    [16, 'seize'],
    [17, 'dix-sept'],
    [21, 'vingt et un'],
    [71, 'soixante et onze'],
    [77, 'soixante-dix-sept'],
    [80, 'quatre-vingts'],
    [81, 'quatre-vingt-un'],
    [91, 'quatre-vingt-onze'],
    [100, 'cent'],
    [101, 'cent un'],
    [200, 'deux cents'],
    [201, 'deux cent un'],
    [1000, 'mille'],
    [2000, 'deux mille'],
    [80_000, 'quatre-vingt mille'],
    [200_000, 'deux cent mille'],
    [124_500, 'cent vingt-quatre mille cinq cents'],
    [1_000_000, 'un million'],
    [2_000_000, 'deux millions'],
    [80_000_000, 'quatre-vingts millions'],
    [1_001_021, 'un million mille vingt et un'],
    [2_000_000_000, 'deux milliards'],
    [3_200_000_080, 'trois milliards deux cents millions quatre-vingts'],
  ])('%i → %s', (n, words) => {
    expect(numberInWords(n)).toBe(words);
  });
});

test.each([
  [124_500, 'cent vingt-quatre mille cinq cents francs CFA'],
  [0, 'zéro franc CFA'],
  [1, 'un franc CFA'],
  [1_000_000, 'un million de francs CFA'],
  [2_000_000_000, 'deux milliards de francs CFA'],
  [36_000, 'trente-six mille francs CFA'],
])('amountInWords(%i) → %s', (n, words) => {
  expect(amountInWords(n)).toBe(words);
});
