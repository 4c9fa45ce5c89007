// Whole numbers typed into `entier` and `montant` inputs. The input never blocks a keystroke:
// the filter rewrites what was typed into a number, or empty text.
import { groupDigits } from './amounts';

const SPACES = /[ \u00A0\u202F]/g;

/** Typed text → number, or "" when nothing usable is left ("25 000" → 25000, "1,5" → 15, "1-2" → ""). */
export function filterNumberInput(text: string, decimal = false): number | '' {
  const compact = text.replace(SPACES, '').replace(',', '.');
  const kept = compact.replace(decimal ? /[^0-9.-]/g : /[^0-9-]/g, '');
  if (kept === '' || kept === '-' || kept === '.' || kept === '-.') return '';
  const n = Number(kept);
  return Number.isNaN(n) ? '' : n;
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
