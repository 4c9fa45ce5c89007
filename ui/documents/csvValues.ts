// Cell values of an imported file, read as the form reads what is typed: dates in the day's usual
// spellings, the apostrophe our export puts before formula-like text taken off again.
import { DATE_FORMAT_MESSAGE, validateDateStrict } from '../domain/dates';
import { FORMULA_START } from './csv';

export type DateReading = { ok: true; value: string } | { ok: false; message: string };

const ISO = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[T ][\d:.]+Z?)?$/;
const DAY_FIRST = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4}|\d{2})(?:\s+\d{1,2}[:h]\d{2}(?::\d{2})?)?$/;

const two = (s: string) => s.padStart(2, '0');

/**
 * A two-digit year is the nearest one that is not more than 20 years ahead: "26" is 2026, "85"
 * is 1985 (a guest's birth year).
 */
export function fullYear(yy: number, now: Date = new Date()): number {
  return 2000 + yy <= now.getFullYear() + 20 ? 2000 + yy : 1900 + yy;
}

/** "1/12/2026", "01/12/26", "2026-12-01" → "01/12/2026"; anything else with the form's message. */
export function readDateText(text: string, now: Date = new Date()): DateReading {
  const t = text.trim();
  let candidate = t;
  const iso = ISO.exec(t);
  const dayFirst = DAY_FIRST.exec(t);
  if (iso) candidate = `${two(iso[3])}/${two(iso[2])}/${iso[1]}`;
  else if (dayFirst) {
    const y = dayFirst[3].length === 2 ? String(fullYear(Number(dayFirst[3]), now)) : dayFirst[3];
    candidate = `${two(dayFirst[1])}/${two(dayFirst[2])}/${y}`;
  } else return { ok: false, message: DATE_FORMAT_MESSAGE };
  const check = validateDateStrict(candidate);
  return check.valide ? { ok: true, value: candidate } : { ok: false, message: check.message };
}

/** The cell as typed: one leading apostrophe before formula-like text is ours, and goes. */
export function unprotectCell(cell: string): string {
  return cell.startsWith("'") && FORMULA_START.test(cell.slice(1)) ? cell.slice(1) : cell;
}
