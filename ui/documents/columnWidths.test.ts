import { describe, expect, test } from 'vitest';
import { contentWidths, lineWidth, longestWord, textWidth } from './columnWidths';

const AMOUNT = '1\u00A0250\u00A0000\u00A0FCFA';
const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

describe('measuring text in Roboto', () => {
  test.each<[string, number, boolean, number]>([
    ['0', 10, false, 5.62],
    ['0', 10, true, 5.68],
    ['Éé', 10, false, (568 + 530) / 100],
    ['', 10, false, 0],
  ])('%j at %d pt (bold %s)', (text, size, bold, width) => {
    expect(lineWidth(text, size, bold)).toBeCloseTo(width, 2);
  });

  test('an amount with non-breaking spaces is one word; a line break starts a new line', () => {
    expect(longestWord(`Total ${AMOUNT}`, 10)).toBeCloseTo(lineWidth(AMOUNT, 10), 5);
    expect(textWidth('ab\nabcdef', 10)).toBeCloseTo(lineWidth('abcdef', 10), 5);
  });
});

describe('column widths from the content', () => {
  const doc = (rows: string[][], montants: boolean[], entetes = ['Réf.', 'Libellé', 'Montant']) => ({ entetes, lignes: rows, montants, ligneTotaux: ['TOTAL (2)', '', AMOUNT] });

  test.each<[string, string[][], number]>([
    ['short content: the rest of the width goes to the text columns', [['CAI-1', 'Eau', '500\u00A0FCFA'], ['CAI-2', 'Bière', AMOUNT]], 480],
    ['a designation far longer than the page', [['CAI-1', 'mot '.repeat(200), AMOUNT], ['CAI-2', 'MP240612.1532.A12345'.repeat(10), '5\u00A0FCFA']], 480],
    ['a narrow page', [['CAI-1', 'mot '.repeat(200), AMOUNT]], 150],
  ])('%s: the amount column holds its widest amount, all columns fill the width', (_name, rows, available) => {
    const w = contentWidths({ doc: doc(rows, [false, false, true]), available, fontSize: 8 });
    expect(sum(w)).toBeCloseTo(available, 5);
    expect(w[2]).toBeGreaterThanOrEqual(lineWidth(AMOUNT, 8, true));
    expect(w.every((x) => x > 0)).toBe(true);
  });

  test('a long text column shrinks, a short one keeps room for its longest word', () => {
    const w = contentWidths({ doc: doc([['CAI-2026-0001', 'mot '.repeat(300), AMOUNT]], [false, false, true]), available: 480, fontSize: 8 });
    expect(w[0]).toBeGreaterThanOrEqual(lineWidth('CAI-2026-0001', 8));
    expect(w[1]).toBeGreaterThan(w[0] * 3);
  });

  test('without amount columns the text columns share in proportion to their content', () => {
    const w = contentWidths({ doc: { entetes: ['A', 'B'], lignes: [['x', 'a much longer value here']] }, available: 400, fontSize: 8 });
    expect(sum(w)).toBeCloseTo(400, 5);
    expect(w[1]).toBeGreaterThan(w[0] * 3);
  });
});
