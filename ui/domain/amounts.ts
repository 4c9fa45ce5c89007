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
