// Form values of the workspace: opening (defaults, draft, edit), a field change with the room
// rate copy, and the record handed to the write path.
import type { FieldDefinition, ModuleDefinition, ModuleRecord } from '../domain/types';
import { computeFields, newRecordDefaults, toNumber } from '../domain/records';
import { roomRateKey } from '../domain/modules/sejours';
import { quickCreateFields as quickCreateLayoutFields } from '../domain/layout';
import { fieldByKey, recordLabel } from './listLogic';

export type FormValues = Record<string, unknown>;

function isEmpty(v: unknown): boolean {
  return v === undefined || v === null || (typeof v === 'string' && v.trim() === '');
}

/**
 * The stored draft where it holds something, the module defaults everywhere else. `existing` are
 * the rows already in the module's table (generated references skip theirs).
 */
export function newFormValues(
  def: ModuleDefinition,
  draft: FormValues | null,
  now: Date = new Date(),
  existing: readonly ModuleRecord[] = [],
  day: Date = now,
): FormValues {
  const defaults = newRecordDefaults(def, now, existing, day);
  const out: FormValues = {};
  for (const f of def.champs) {
    const d = draft?.[f.cle];
    out[f.cle] = isEmpty(d) ? defaults[f.cle] : d;
  }
  return computeFields(def, out);
}

export function editFormValues(def: ModuleDefinition, record: ModuleRecord): FormValues {
  const out: FormValues = {};
  for (const f of def.champs) {
    const v = record[f.cle];
    out[f.cle] = v === undefined || v === null ? '' : v;
  }
  out.id = record.id;
  return out;
}

/** The referenced record whose label is the typed text, if any. */
export function findReferenced(refs: readonly ModuleRecord[] | undefined, text: unknown): ModuleRecord | undefined {
  if (!refs || typeof text !== 'string') return undefined;
  const t = text.trim();
  if (!t) return undefined;
  return refs.find((r) => recordLabel(r) === t);
}

/**
 * One field changed. Choosing a referenced room copies its rate into this module's
 * `prix_unitaire`: the passage rate for a short stay, the nightly rate otherwise, copied again
 * when the formula changes (the user may still overwrite it); computed fields follow.
 */
export function changeFormValue(
  def: ModuleDefinition,
  values: FormValues,
  key: string,
  value: unknown,
  refs: Readonly<Record<string, readonly ModuleRecord[]>>,
): FormValues {
  const next: FormValues = { ...values, [key]: value };
  const field: FieldDefinition | undefined = fieldByKey(def, key);
  if (fieldByKey(def, 'prix_unitaire')) {
    const roomField = field?.type === 'reference' ? field : key === 'formule' ? def.champs.find((f) => f.type === 'reference') : undefined;
    const found = roomField?.reference ? findReferenced(refs[roomField.reference], next[roomField.cle]) : undefined;
    const rate = found?.[roomRateKey(next)];
    if (rate !== undefined && rate !== null && rate !== '') next.prix_unitaire = toNumber(rate);
  }
  return computeFields(def, next);
}

/** What the write path receives: field values with computed fields, never an example. */
export function recordToSave(def: ModuleDefinition, values: FormValues, editedId: string | null): Record<string, unknown> {
  const computed = computeFields(def, values);
  const out: Record<string, unknown> = {};
  for (const f of def.champs) out[f.cle] = computed[f.cle] ?? '';
  out.est_exemple = false;
  if (editedId) out.id = editedId;
  return out;
}

/** Fields of a quick-create dialog (see the layout rule). */
export function quickCreateFields(def: ModuleDefinition): FieldDefinition[] {
  return quickCreateLayoutFields(def.champs);
}
