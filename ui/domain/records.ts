// Pure rules over module records: defaults of a new record, computed fields, indicators.
import { evaluateComputed } from './checks';
import type {
  FieldValues,
  IndicatorValue,
  ModuleDefinition,
  ValueGenerator,
} from './types';

const NUMERIC = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)$/;

/** Operand of a formula or indicator: empty, missing or non-numeric values count as 0. */
export function toNumber(v: unknown): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v !== 'string') return 0;
  const t = v.trim();
  if (!NUMERIC.test(t)) return 0;
  const n = Number(t.replace(',', '.'));
  return Number.isFinite(n) ? n : 0;
}

/** Today's local date as "JJ/MM/AAAA". */
export function todayText(now: Date = new Date()): string {
  const dd = String(now.getDate()).padStart(2, '0');
  const mm = String(now.getMonth() + 1).padStart(2, '0');
  return `${dd}/${mm}/${String(now.getFullYear()).padStart(4, '0')}`;
}

/** Prefix, local year, "-" and the last four digits of the epoch milliseconds (not unique). */
export function generateValue(gen: ValueGenerator, now: Date = new Date()): string {
  if (gen.genre === 'date_du_jour') return todayText(now);
  const ms = String(now.getTime()).padStart(4, '0');
  return `${gen.prefixe}${now.getFullYear()}-${ms.slice(-4)}`;
}

/** Values of a new form, field by field in `champs` order. */
export function newRecordDefaults(def: ModuleDefinition, now: Date = new Date()): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of def.champs) {
    if (f.auto) out[f.cle] = generateValue(f.auto, now);
    else if (f.type === 'date') out[f.cle] = todayText(now);
    else if ((f.type === 'select' || f.type === 'statut') && f.options && f.options.length > 0) out[f.cle] = f.options[0];
    else out[f.cle] = '';
  }
  return out;
}

/** A copy of the values with every `calcule` field evaluated from the others. */
export function computeFields<T extends FieldValues>(def: ModuleDefinition, values: T): T & Record<string, unknown> {
  return evaluateComputed(def.champs, values) as T & Record<string, unknown>;
}

/** Sums in the indicators leave out cancelled records; counts do not. */
export function isActiveRecord(r: FieldValues): boolean {
  const s = r.statut;
  return (s === undefined || s === null ? '' : String(s)) !== 'Annulée';
}

export function evaluateIndicators(def: ModuleDefinition, records: readonly FieldValues[]): IndicatorValue[] {
  return def.indicateurs.map((ind) => ({ libelle: ind.libelle, estMontant: ind.estMontant, valeur: ind.formule(records) }));
}

// Building blocks for the catalogue's formulas.

export function sumActive(records: readonly FieldValues[], cle: string, keep: (r: FieldValues) => boolean = () => true): number {
  let total = 0;
  for (const r of records) if (isActiveRecord(r) && keep(r)) total += toNumber(r[cle]);
  return total;
}

export function countStatus(records: readonly FieldValues[], statut: string): number {
  let n = 0;
  for (const r of records) if (r.statut === statut) n++;
  return n;
}

export const positive = (n: number): number => Math.max(0, n);
