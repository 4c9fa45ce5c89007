// Column widths of a PDF table from what its cells hold: an amount column is as wide as its widest
// amount (amounts never break), the other columns share what is left in proportion to their
// content, down to a floor, and a long unbroken word wraps inside its cell. So the amount column
// and the totals row stay on the page whatever a designation or a reference holds.
import { drawnCell, type TableDocument } from './tableDocument';

// Advance widths of Roboto Regular and Medium (the bold) for U+0020–U+007E, in thousandths of an em.
const REGULAR = [
  248, 258, 320, 616, 562, 732, 622, 175, 342, 348, 431, 567, 197, 276, 264, 413, 562, 562, 562, 562, 562, 562, 562, 562, 562, 562, 242, 211, 508, 549, 523, 473, 898, 652,
  623, 651, 656, 568, 553, 681, 713, 272, 552, 627, 539, 873, 713, 688, 631, 688, 616, 594, 597, 648, 637, 887, 627, 601, 599, 265, 411, 265, 418, 451, 309, 544, 562, 523,
  564, 530, 348, 562, 551, 243, 239, 507, 243, 877, 552, 570, 562, 568, 339, 516, 327, 551, 484, 751, 496, 473, 496, 338, 244, 338, 680,
];
const MEDIUM = [
  249, 265, 319, 603, 568, 736, 641, 167, 346, 350, 443, 555, 224, 340, 278, 390, 568, 568, 568, 568, 568, 568, 568, 568, 568, 568, 264, 240, 509, 563, 520, 486, 897, 663,
  631, 653, 653, 565, 551, 681, 709, 283, 556, 632, 540, 875, 709, 689, 638, 689, 629, 605, 609, 654, 646, 880, 631, 611, 603, 271, 417, 271, 429, 448, 320, 539, 562, 522,
  563, 536, 353, 567, 556, 255, 251, 521, 255, 871, 557, 567, 562, 566, 354, 515, 333, 556, 496, 742, 503, 490, 503, 333, 249, 333, 663,
];
/** Letters outside the table (accents are read on their base letter) count as a wide one. */
const OTHER = 640;
/** The narrowest a text column gets, and the most its longest word holds it open, in points. */
const TEXT_FLOOR = 22;
const WORD_CAP = 64;

function charWidth(ch: string, bold: boolean): number {
  if (ch === '\u00A0') return bold ? MEDIUM[0] : REGULAR[0];
  const base = ch.normalize('NFD')[0] ?? ch;
  const code = base.charCodeAt(0);
  if (code >= 0x20 && code <= 0x7e) return (bold ? MEDIUM : REGULAR)[code - 0x20];
  return OTHER;
}

/** Width in points of one line of text. */
export function lineWidth(text: string, fontSize: number, bold = false): number {
  let w = 0;
  for (const ch of text) w += charWidth(ch, bold);
  return (w * fontSize) / 1000;
}

/** The widest line of a text (it may hold line breaks). */
export function textWidth(text: string, fontSize: number, bold = false): number {
  return Math.max(0, ...text.split('\n').map((l) => lineWidth(l, fontSize, bold)));
}

/** The widest word (breakable spaces only: an amount's non-breaking spaces keep it one word). */
export function longestWord(text: string, fontSize: number, bold = false): number {
  return Math.max(0, ...text.split(/[ \n\t]+/).map((w) => lineWidth(w, fontSize, bold)));
}

export interface WidthInput {
  doc: Pick<TableDocument, 'entetes' | 'lignes' | 'ligneTotaux' | 'montants'>;
  /** Width for the cells' content: the usable width less every cell's padding and the grid lines. */
  available: number;
  fontSize: number;
}

/**
 * Content width of each column in points, adding up to `available` (more only when the amounts
 * alone need more). Amount columns: their widest cell (header word, amounts, total) and no more.
 * Other columns: what their content takes on one line when everything fits; otherwise the short
 * ones keep that and the long ones share the rest evenly, never under their floor (their longest
 * word up to a cap, the header's longest word, the totals cell).
 */
export function contentWidths({ doc, available, fontSize }: WidthInput): number[] {
  const k = doc.entetes.length;
  const amount = doc.entetes.map((_, i) => doc.montants?.[i] === true);
  const cells = (i: number) => doc.lignes.map((row) => drawnCell(String(row[i] ?? '')));
  const total = (i: number) => drawnCell(String(doc.ligneTotaux?.[i] ?? ''));
  const need = doc.entetes.map((h, i) => {
    const head = longestWord(h, fontSize, true);
    if (amount[i]) return Math.max(head, ...cells(i).map((c) => textWidth(c, fontSize)), textWidth(total(i), fontSize, true)) * 1.03 + 1;
    return Math.max(head, TEXT_FLOOR);
  });
  const natural = doc.entetes.map((h, i) => {
    if (amount[i]) return need[i];
    // A header may wrap between its words: its longest word counts, not its whole length.
    const widest = Math.max(...cells(i).map((c) => textWidth(c, fontSize)), textWidth(total(i), fontSize, true));
    return Math.max(need[i], widest + 1);
  });
  const floor = doc.entetes.map((_, i) => {
    if (amount[i]) return need[i];
    const word = Math.max(...cells(i).map((c) => longestWord(c, fontSize)), 0);
    // The totals cell ("TOTAL (30)") is short: kept on one line.
    return Math.max(need[i], Math.min(word + 1, WORD_CAP), textWidth(total(i), fontSize, true) + 1);
  });
  const sum = (xs: number[], keep: (i: number) => boolean) => xs.reduce((s, x, i) => (keep(i) ? s + x : s), 0);
  const isText = (i: number) => !amount[i];
  const fixed = sum(need, (i) => amount[i]);
  const room = available - fixed;
  const textNatural = sum(natural, isText);
  const textFloor = sum(floor, isText);
  if (k === 0) return [];
  if (amount.every(Boolean)) {
    // Amounts only: they share the width in proportion to their need.
    return need.map((w) => (w * available) / Math.max(fixed, 1e-6));
  }
  if (room <= 0 || textFloor >= room) {
    // Too narrow even for the floors: every column in proportion to its floor.
    const all = sum(floor, () => true);
    return floor.map((w) => (w * available) / all);
  }
  if (textNatural <= room) {
    // Everything fits on one line: the text columns share the rest in proportion to their content.
    return natural.map((w, i) => (amount[i] ? w : w + ((room - textNatural) * w) / textNatural));
  }
  // Short columns keep their one-line width; the long ones share what is left, all up to one
  // common width (never under their floor): the level is found by halving.
  const at = (level: number) => natural.map((w, i) => (amount[i] ? w : Math.max(floor[i], Math.min(w, level))));
  let lo = 0;
  let hi = Math.max(...natural);
  for (let step = 0; step < 40; step++) {
    const mid = (lo + hi) / 2;
    if (sum(at(mid), isText) > room) hi = mid;
    else lo = mid;
  }
  const widths = at(lo);
  const short = room - sum(widths, isText);
  // What halving leaves over goes to the widest text column.
  const widest = widths.reduce((best, w, i) => (isText(i) && (best < 0 || w > widths[best]) ? i : best), -1);
  if (widest >= 0) widths[widest] += short;
  return widths;
}
