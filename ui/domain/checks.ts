// Checks run before a record is saved, and in quick create. Messages quote the full label.
import { validateDateStrict } from './dates';
import type { FieldDefinition, FieldValues } from './types';

/**
 * The other records of the table, for the checks that compare with them (a unique room number).
 * `editedId` is the record being edited, which never counts as its own duplicate.
 */
export interface ExistingRecords {
  records: readonly FieldValues[];
  editedId?: string | null;
}

/** One failing field and the message shown under it. */
export interface FieldMessage {
  cle: string;
  message: string;
}

/** "Le champ « … » est obligatoire." with the full label. */
export function requiredMessage(libelle: string): string {
  return `Le champ « ${libelle} » est obligatoire.`;
}

/** "Le champ « … » ne peut pas être négatif." with the full label. */
export function negativeMessage(libelle: string): string {
  return `Le champ « ${libelle} » ne peut pas être négatif.`;
}

function isBlank(v: unknown): boolean {
  return v === undefined || v === null || String(v).trim() === '';
}

/** A copy of the values with every `calcule` field evaluated from the others, in field order. */
export function evaluateComputed(fields: readonly FieldDefinition[], values: FieldValues): Record<string, unknown> {
  const out: Record<string, unknown> = { ...values };
  for (const f of fields) if (f.type === 'calcule' && f.calcule) out[f.cle] = f.calcule(out);
  return out;
}

/** Every space dropped, lower case: how two references or room numbers are compared. */
export function comparisonKey(v: unknown): string {
  return v === undefined || v === null ? '' : String(v).replace(/\s+/g, '').toLocaleLowerCase('fr');
}

function isoOf(v: unknown): string | null {
  if (isBlank(v)) return null;
  const r = validateDateStrict(String(v));
  return r.valide ? r.iso : null;
}

function checkField(
  f: FieldDefinition,
  values: FieldValues,
  withNegative: boolean,
  existing: ExistingRecords | undefined,
): string | null {
  const v = values[f.cle];
  if (f.obligatoire && isBlank(v)) return requiredMessage(f.libelle);
  if (isBlank(v)) return null;
  if (f.type === 'date') {
    const r = validateDateStrict(String(v));
    if (!r.valide) return r.message;
    const before = f.pasAvant ? isoOf(values[f.pasAvant.cle]) : null;
    if (f.pasAvant && before && r.iso < before) return f.pasAvant.message;
    const strict = f.pasAvant?.apresSi;
    if (strict && before && r.iso === before && strict.valeurs.includes(String(values[strict.cle] ?? '').trim())) return strict.message;
    return null;
  }
  if (withNegative && (f.type === 'entier' || f.type === 'montant')) {
    const n = typeof v === 'number' ? v : Number(String(v).trim());
    if (n < 0) return negativeMessage(f.libelle);
  }
  if (f.unique && existing) {
    const key = comparisonKey(v);
    const clash = existing.records.some((r) => r.id !== existing.editedId && comparisonKey(r[f.cle]) === key);
    if (clash) return f.unique.message;
  }
  return null;
}

/**
 * Every failing field, in field order, each with its own message; saving waits for an empty list.
 * With `existing`, a field marked unique is also compared with the table's other records.
 */
export function checkRecordBeforeSave(
  fields: readonly FieldDefinition[],
  values: FieldValues,
  existing?: ExistingRecords,
): FieldMessage[] {
  const out: FieldMessage[] = [];
  for (const f of fields) {
    const m = checkField(f, values, true, existing);
    if (m) out.push({ cle: f.cle, message: m });
  }
  return out;
}

/**
 * Quick create: required fields and dates only, the first failure alone; a date failure reads
 * label + " : " + the date message. Null when everything passes.
 */
export function checkQuickCreate(
  fields: readonly FieldDefinition[],
  values: FieldValues,
  existing?: ExistingRecords,
): FieldMessage | null {
  for (const f of fields) {
    const m = checkField(f, values, false, existing);
    if (!m) continue;
    const isDateMessage = f.type === 'date' && m !== f.pasAvant?.message && m !== f.pasAvant?.apresSi?.message && !(f.obligatoire && isBlank(values[f.cle]));
    return { cle: f.cle, message: isDateMessage ? `${f.libelle} : ${m}` : m };
  }
  return null;
}
