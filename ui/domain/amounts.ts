// Amounts are whole units of the organisation's currency, shown grouped by three with the
// currency label. The same format serves lists, record sheets, documents and totals.
import type { FieldDefinition } from './types';

/** Currency label when the organisation set none. */
export const DEFAULT_DEVISE = 'FCFA';

const AMOUNT_KEY_WORDS = ['total', 'reste', 'valeur', 'montant', 'cout', 'recette'];

/** Digits of a non-negative integer grouped by three from the right with plain spaces. */
export function groupDigits(n: number): string {
  return String(Math.abs(Math.trunc(n))).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

/** Nearest integer, halves going towards positive infinity (2.5 → 3, −2.5 → −2); non-numbers → 0. */
export function roundAmount(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value ?? 0);
  if (!Number.isFinite(n)) return 0;
  const r = Math.floor(n + 0.5);
  return r === 0 ? 0 : r; // no "-0"
}

/** Amount format: "1 234 567 FCFA", "-1 500 FCFA", "0 FCFA" for an empty value. */
export function formatMontant(value: unknown, devise: string = DEFAULT_DEVISE): string {
  const r = roundAmount(value);
  return `${r < 0 ? '-' : ''}${groupDigits(r)} ${devise}`;
}

/** A `montant` field, or a computed field whose key names an amount (total, reste, valeur …). */
export function isAmountLike(field: Pick<FieldDefinition, 'cle' | 'type'>): boolean {
  if (field.type === 'montant') return true;
  if (field.type !== 'calcule') return false;
  const k = field.cle.toLowerCase();
  return AMOUNT_KEY_WORDS.some((w) => k.includes(w));
}

/**
 * Column total over the displayed records: missing values count as 0, values that are not
 * finite numbers are skipped, the sum is kept to the nearest hundredth.
 */
export function columnTotal(records: readonly Readonly<Record<string, unknown>>[], cle: string): number {
  let total = 0;
  for (const r of records) {
    const v = r[cle];
    const n = v === undefined || v === null ? 0 : Number(v);
    if (!Number.isFinite(n)) continue;
    total = Math.round((total + n) * 100) / 100;
  }
  return total;
}

/**
 * A field value as lists, sheets and summaries show it: amount-like values with the amount
 * format, everything else as its text.
 */
export function displayFieldValue(
  field: Pick<FieldDefinition, 'cle' | 'type'>,
  value: unknown,
  devise: string = DEFAULT_DEVISE,
): string {
  if (isAmountLike(field)) return formatMontant(value, devise);
  return value === undefined || value === null ? '' : String(value);
}

/** Amount text that must never break between its digit groups (documents): non-breaking spaces. */
export function formatMontantInsecable(value: unknown, devise: string = DEFAULT_DEVISE): string {
  return formatMontant(value, devise).replace(/ /g, '\u00A0');
}

// Currency words written before or after an amount: "25 000 FCFA", "12,5 F", "XAF 3 000".
const CURRENCY_AFTER = /\s*(?:f\s?cfa|fcfa|xaf|cfa|francs?(?:\s?cfa)?|f)\.?$/i;
const CURRENCY_BEFORE = /^(?:f\s?cfa|fcfa|xaf|cfa|f)\.?\s*/i;
// Every space a spreadsheet or a formatted screen puts between digit groups.
const GROUP_SPACES = /[\s\u00A0\u2007\u2009\u202F]/g;
const MINUS = /^[-\u2212]/;

/**
 * An amount as people write it in French-speaking Africa, typed, pasted or read from a file:
 * "25 000,00 FCFA" → 25000, "12,5 F" → 13 (halves up, as every amount is rounded), "1.250.000"
 * → 1250000, "-3 000" → -3000. A single comma is a decimal comma; a point followed by exactly
 * three digits groups thousands ("25.000"), otherwise it is a decimal point ("12.5"); with both,
 * the last one is the decimal mark. Null for empty or unreadable text. The one reader of amounts
 * for the CSV import, pasted form amounts and the cash close's counted cash.
 */
export function readAmount(text: unknown): number | null {
  if (typeof text === 'number') return Number.isFinite(text) ? roundAmount(text) : null;
  if (typeof text !== 'string') return null;
  let t = text.trim().replace(CURRENCY_AFTER, '').replace(CURRENCY_BEFORE, '').replace(GROUP_SPACES, '');
  let sign = 1;
  if (MINUS.test(t)) {
    sign = -1;
    t = t.slice(1);
  } else if (t.startsWith('+')) t = t.slice(1);
  if (!/^[\d.,]*\d[\d.,]*$/.test(t)) return null;
  const commas = t.split(',').length - 1;
  const points = t.split('.').length - 1;
  let plain: string;
  if (commas > 0 && points > 0) {
    const decimal = t.lastIndexOf(',') > t.lastIndexOf('.') ? ',' : '.';
    const group = decimal === ',' ? '.' : ',';
    if (t.split(decimal).length - 1 > 1) return null;
    plain = t.split(group).join('').replace(decimal, '.');
  } else if (commas > 1) plain = groupedBy(t, ',');
  else if (commas === 1) plain = t.replace(',', '.');
  else if (points > 1 || /^\d{1,3}\.\d{3}$/.test(t)) plain = groupedBy(t, '.');
  else plain = t;
  if (!/^\d*\.?\d+$|^\d+\.$/.test(plain)) return null;
  const n = Number(plain);
  return Number.isFinite(n) ? roundAmount(sign * n) : null;
}

/** Digits grouped by three with `mark` ("1.250.000"), or an impossible value when the groups are wrong. */
function groupedBy(t: string, mark: string): string {
  return new RegExp(`^\\d{1,3}(\\${mark}\\d{3})+$`).test(t) ? t.split(mark).join('') : 'x';
}

const LETTERS = /\p{L}/u;

/**
 * Why a typed amount cannot be kept, or null when it reads (or is blank). Text that holds
 * letters beyond a currency word ("15k", "2 millions") is refused, never read as its digits: a
 * guessed amount is a wrong amount in the cash book.
 */
export function amountRefusal(libelle: string, typed: unknown): string | null {
  if (typeof typed !== 'string' || typed.trim() === '') return null;
  if (readAmount(typed) !== null) return null;
  return `« ${libelle} » : montant illisible (« ${typed.trim()} »). Saisissez-le en chiffres, par exemple 15 000.`;
}

/** Typed text that must be kept as text, to be refused at saving, rather than filtered to its digits. */
export function holdsLettersOfNoAmount(typed: string): boolean {
  return LETTERS.test(typed) && readAmount(typed) === null;
}
