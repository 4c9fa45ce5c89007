// Dates as users type them: "JJ/MM/AAAA", checked strictly on leaving a field and
// progressively while typing. The ISO form only serves the native picker and sorting.

/** Messages of the date checks, shown under the field as they stand. */
export const DATE_FORMAT_MESSAGE = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
export const DATE_MONTH_MESSAGE = 'Le mois doit être compris entre 01 et 12.';
export const DATE_YEAR_MESSAGE = "L'année doit être comprise entre 1900 et 2100.";
export const DATE_DAY_MESSAGE = 'Le jour doit être compris entre 01 et 31.';
export const DATE_REQUIRED_MESSAGE = 'La date est obligatoire (format JJ/MM/AAAA).';

/** Message of a well-formed date that does not exist (31/02/2026). */
export function dateMissingMessage(text: string): string {
  return `La date ${text} n'existe pas dans le calendrier.`;
}

/** Outcome of the strict check: the ISO form, or the message to show. */
export type DateCheck = { valide: true; iso: string } | { valide: false; message: string };
/** Outcome of the check while typing. */
export type ProgressiveCheck = { valide: true } | { valide: false; message: string };

const DISPLAY_SHAPE = /^([0-9]{2})\/([0-9]{2})\/([0-9]{4})$/;
const ISO_PREFIX = /^([0-9]{4})-([0-9]{2})-([0-9]{2})/;

/** Days in a month of the Gregorian calendar (month 1..12). */
export function daysInMonth(year: number, month: number): number {
  if (month === 2) {
    const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
    return leap ? 29 : 28;
  }
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** Strict check of a typed date: the first failing rule gives the message; valid yields the ISO form. */
export function validateDateStrict(text: string): DateCheck {
  const t = text.trim();
  const m = DISPLAY_SHAPE.exec(t);
  if (!m) return { valide: false, message: DATE_FORMAT_MESSAGE };
  const [, dd, mm, yyyy] = m;
  const day = Number(dd);
  const month = Number(mm);
  const year = Number(yyyy);
  if (month < 1 || month > 12) return { valide: false, message: DATE_MONTH_MESSAGE };
  if (year < 1900 || year > 2100) return { valide: false, message: DATE_YEAR_MESSAGE };
  if (day < 1 || day > daysInMonth(year, month)) return { valide: false, message: dateMissingMessage(t) };
  return { valide: true, iso: `${yyyy}-${mm}-${dd}` };
}

/** Check run after every keystroke: catches an impossible day or month as soon as it is typed. */
export function validateDateProgressive(text: string, obligatoire: boolean): ProgressiveCheck {
  const t = text.trim();
  if (t === '') return obligatoire ? { valide: false, message: DATE_REQUIRED_MESSAGE } : { valide: true };
  const digits = t.replace(/[^0-9]/g, '');
  if (digits.length >= 2) {
    const day = Number(digits.slice(0, 2));
    if (day < 1 || day > 31) return { valide: false, message: DATE_DAY_MESSAGE };
  }
  if (digits.length >= 4) {
    const month = Number(digits.slice(2, 4));
    if (month < 1 || month > 12) return { valide: false, message: DATE_MONTH_MESSAGE };
  }
  if (t.length === 10) {
    const strict = validateDateStrict(t);
    return strict.valide ? { valide: true } : strict;
  }
  return { valide: true };
}

/**
 * Entry mask applied to every keystroke: a pasted ISO date is converted, otherwise only the
 * first eight digits are kept and the slashes are put back (a typed slash is dropped).
 */
export function maskDateInput(text: string): string {
  const iso = ISO_PREFIX.exec(text.trim());
  if (iso) return `${iso[3]}/${iso[2]}/${iso[1]}`;
  const d = text.replace(/[^0-9]/g, '').slice(0, 8);
  if (d.length <= 2) return d;
  if (d.length <= 4) return `${d.slice(0, 2)}/${d.slice(2)}`;
  return `${d.slice(0, 2)}/${d.slice(2, 4)}/${d.slice(4)}`;
}

/** "AAAA-MM-JJ…" → "JJ/MM/AAAA"; any other text comes back unchanged. */
export function isoToDisplay(text: string): string {
  const m = ISO_PREFIX.exec(text);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text;
}

/** ISO form of a valid "JJ/MM/AAAA" date, or "" when the text is not a real date. */
export function displayToIso(text: string): string {
  const r = validateDateStrict(text);
  return r.valide ? r.iso : '';
}

/** The device's local date as "JJ/MM/AAAA". */
export function todayDisplay(now: Date = new Date()): string {
  const dd = String(now.getDate()).padStart(2, '0');
  const mm = String(now.getMonth() + 1).padStart(2, '0');
  return `${dd}/${mm}/${String(now.getFullYear()).padStart(4, '0')}`;
}

/** Sort key of a value: "JJ/MM/AAAA" through its AAAA-MM-JJ form, anything else as its text. */
export function dateSortKey(value: unknown): string {
  const t = value === undefined || value === null ? '' : String(value);
  const m = DISPLAY_SHAPE.exec(t);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : t;
}

/** Comparator for date columns (negative, 0, positive). */
export function compareDates(a: unknown, b: unknown): number {
  const ka = dateSortKey(a);
  const kb = dateSortKey(b);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

/**
 * The part of a "JJ/MM/AAAA" input under the caret, as a selection range: the day (0-2),
 * the month (3-5) or the year (6-10).
 */
export function dateSegmentAt(caret: number): [number, number] {
  if (caret <= 2) return [0, 2];
  if (caret <= 5) return [3, 5];
  return [6, 10];
}
