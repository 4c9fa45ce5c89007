// Whole numbers typed into `entier` and `montant` inputs (and read from CSV cells). The input
// never blocks a keystroke: the filter rewrites what was typed into a number, or empty text.
import { groupDigits, roundAmount } from './amounts';

const SPACES = /[ \u00A0\u202F]/g;
/** A comma or point followed by one or two final digits: a decimal part ("18 000,00", "12.5"). */
const DECIMAL_TAIL = /^(.*)[.,](\d{1,2})$/;
/** Digits grouped by three with points or commas ("18.000", "1,250,000"). */
const GROUPED = /^-?\d{1,3}([.,]\d{3})+$/;

function readPlain(kept: string): number | '' {
  if (kept === '' || kept === '-' || kept === '.' || kept === '-.') return '';
  const n = Number(kept);
  return Number.isNaN(n) ? '' : n;
}

/**
 * Typed text → whole number, or "" when nothing usable is left. A comma or point before one or
 * two final digits is a decimal part, rounded to the whole unit halves up ("18 000,00" → 18000,
 * "1,5" → 2, "12,50" → 13); a comma or point before three digits groups thousands ("18.000" →
 * 18000, "1.250.000" → 1250000); anything else keeps only digits and "-" ("1-2" → "").
 * The one reading of typed amounts: the forms, quick create and CSV import all use it.
 */
export function readWholeNumber(text: string): number | '' {
  const compact = String(text).replace(SPACES, '');
  const tail = DECIMAL_TAIL.exec(compact);
  if (tail) {
    const whole = tail[1] === '' || tail[1] === '-' ? `${tail[1]}0` : tail[1];
    const head = readWholeNumber(whole);
    if (head === '' || !/\d$/.test(whole)) return readPlain(compact.replace(',', '.').replace(/[^0-9-]/g, ''));
    const sign = whole.trim().startsWith('-') ? -1 : 1;
    return roundAmount(head + sign * Number(`0.${tail[2]}`));
  }
  if (GROUPED.test(compact)) return Number(compact.replace(/[.,]/g, ''));
  return readPlain(compact.replace(',', '.').replace(/[^0-9-]/g, ''));
}

/** Typed text → number, or "" when nothing usable is left (whole numbers: see `readWholeNumber`). */
export function filterNumberInput(text: string, decimal = false): number | '' {
  if (!decimal) return readWholeNumber(text);
  const kept = text.replace(SPACES, '').replace(',', '.').replace(/[^0-9.-]/g, '');
  return readPlain(kept);
}

/**
 * What a number input shows: the raw value while focused, otherwise a value that reads as a
 * number as its sign and grouped whole part (no currency); anything else unchanged.
 */
export function numberForInput(value: unknown, focused: boolean): string {
  if (value === undefined || value === null || value === '') return '';
  const raw = String(value);
  if (focused) return raw;
  const normalized = raw.replace(SPACES, '').replace(',', '.');
  const n = normalized === '' ? NaN : Number(normalized);
  if (!Number.isFinite(n)) return raw;
  return `${n < 0 ? '-' : ''}${groupDigits(n)}`;
}
