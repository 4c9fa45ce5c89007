// Pure rules over module records: defaults of a new record, computed fields, indicators.
import { comparisonKey, evaluateComputed } from './checks';
import type {
  FieldValues,
  IndicatorDefinition,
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

/**
 * Prefix, local year, "-" and four digits starting from the last four of the epoch
 * milliseconds; a number already in `taken` (compared as `comparisonKey`) is skipped for the next
 * free one, so a reference is never handed out twice on this device. Past 9999 used numbers in a
 * year the number grows a fifth digit rather than repeat one.
 */
export function generateValue(gen: ValueGenerator, now: Date = new Date(), taken: ReadonlySet<string> = new Set()): string {
  if (gen.genre === 'date_du_jour') return todayText(now);
  if (gen.genre === 'lendemain') return todayText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));
  const stem = `${gen.prefixe}${now.getFullYear()}-`;
  const start = ((now.getTime() % 10000) + 10000) % 10000;
  for (let i = 0; i < 10000; i++) {
    const candidate = stem + String((start + i) % 10000).padStart(4, '0');
    if (!taken.has(comparisonKey(candidate))) return candidate;
  }
  for (let n = 10000; ; n++) if (!taken.has(comparisonKey(stem + n))) return stem + n;
}

/** The values one field holds across `records`, as `comparisonKey`s. */
export function takenValues(records: readonly Readonly<Record<string, unknown>>[], cle: string): Set<string> {
  const out = new Set<string>();
  for (const r of records) {
    const k = comparisonKey(r[cle]);
    if (k) out.add(k);
  }
  return out;
}

/**
 * Values of a new form, field by field in `champs` order. `existing` are the rows already in the
 * module's table: a generated reference never repeats one of theirs. Dates are those of `day`
 * (the hotel's date, which may still be yesterday's after midnight); references take the clock's
 * `now`, whose milliseconds spread them across devices.
 */
export function newRecordDefaults(
  def: ModuleDefinition,
  now: Date = new Date(),
  existing: readonly Readonly<Record<string, unknown>>[] = [],
  day: Date = now,
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of def.champs) {
    if (f.auto?.genre === 'reference') out[f.cle] = generateValue(f.auto, now, takenValues(existing, f.cle));
    else if (f.auto) out[f.cle] = generateValue(f.auto, day);
    else if (f.type === 'date') out[f.cle] = todayText(day);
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

/** Whether a row belongs to training mode (`training` true) or to the hotel's own books. */
export function inMode(r: Readonly<Record<string, unknown>>, training: boolean): boolean {
  return (r.est_formation === true) === training;
}

export function evaluateIndicators(def: ModuleDefinition, records: readonly FieldValues[]): IndicatorValue[] {
  return def.indicateurs.map((ind) => ({ libelle: ind.libelle, estMontant: ind.estMontant, valeur: ind.formule(records) }));
}

// Building blocks for the catalogue's indicators. Every one is a sum of per-row shares, so that a
// list of tens of thousands of rows can add them up in one pass.

/** An indicator whose value over a list is the sum of its rows' shares. */
export function indicator(libelle: string, estMontant: boolean, parLigne: (r: FieldValues) => number): IndicatorDefinition {
  return {
    libelle,
    estMontant,
    parLigne,
    formule: (records) => {
      let total = 0;
      for (const r of records) total += parLigne(r);
      return total;
    },
  };
}

/** The amount in `cle` of an active row that `keep` accepts, otherwise 0. */
export function activeAmount(cle: string, keep: (r: FieldValues) => boolean = () => true): (r: FieldValues) => number {
  return (r) => (isActiveRecord(r) && keep(r) ? toNumber(r[cle]) : 0);
}

/** 1 for a row in `statut`, otherwise 0. */
export function inStatus(statut: string): (r: FieldValues) => number {
  return (r) => (r.statut === statut ? 1 : 0);
}

/** 1 for every row: the indicator counts them. */
export const eachRow = (): number => 1;

export const positive = (n: number): number => Math.max(0, n);
