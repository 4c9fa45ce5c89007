// Checks run before a record is saved, and in quick create. Messages quote the full label.
import { validateDateStrict } from './dates';
import type { FieldDefinition, FieldValues } from './types';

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

function checkField(f: FieldDefinition, v: unknown, withNegative: boolean): string | null {
  if (f.obligatoire && isBlank(v)) return requiredMessage(f.libelle);
  if (isBlank(v)) return null;
  if (f.type === 'date') {
    const r = validateDateStrict(String(v));
    return r.valide ? null : r.message;
  }
  if (withNegative && (f.type === 'entier' || f.type === 'montant')) {
    const n = typeof v === 'number' ? v : Number(String(v).trim());
    if (n < 0) return negativeMessage(f.libelle);
  }
  return null;
}

/** Every failing field, in field order, each with its own message; saving waits for an empty list. */
export function checkRecordBeforeSave(fields: readonly FieldDefinition[], values: FieldValues): FieldMessage[] {
  const out: FieldMessage[] = [];
  for (const f of fields) {
    const m = checkField(f, values[f.cle], true);
    if (m) out.push({ cle: f.cle, message: m });
  }
  return out;
}

/**
 * Quick create: required fields and dates only, the first failure alone; a date failure reads
 * label + " : " + the date message. Null when everything passes.
 */
export function checkQuickCreate(fields: readonly FieldDefinition[], values: FieldValues): FieldMessage | null {
  for (const f of fields) {
    const m = checkField(f, values[f.cle], false);
    if (!m) continue;
    const isDateMessage = f.type === 'date' && !(f.obligatoire && isBlank(values[f.cle]));
    return { cle: f.cle, message: isDateMessage ? `${f.libelle} : ${m}` : m };
  }
  return null;
}
