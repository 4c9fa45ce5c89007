// A request to open a module on one record's sheet, or on a new-record form with some values
// already chosen (the room board's empty cell, the front desk's actions). The shell's navigation
// carries it to the module's workspace, which takes it once its records are loaded.
// `origin` names the record a new one comes from (the reservation a stay honours when saved).
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { changeFormValue, newFormValues, type FormValues } from './formLogic';

export type OpenRequest =
  | { moduleId: string; recordId: string }
  | { moduleId: string; values: Readonly<Record<string, unknown>>; origin?: string };

/**
 * A new form's values with the request's values typed in, as if by hand: references first (so the
 * room's rate is copied), then the others, which win over anything the copy set. An autosaved
 * draft is not used: the request says what the form is for.
 */
export function prefilledValues(
  def: ModuleDefinition,
  prefill: Readonly<Record<string, unknown>>,
  refs: Readonly<Record<string, readonly ModuleRecord[]>>,
  now: Date = new Date(),
  existing: readonly ModuleRecord[] = [],
  day: Date = now,
): FormValues {
  let values = newFormValues(def, null, now, existing, day);
  const known = def.champs.filter((f) => f.cle in prefill && f.type !== 'calcule');
  const ordered = [...known.filter((f) => f.type === 'reference'), ...known.filter((f) => f.type !== 'reference')];
  for (const f of ordered) values = changeFormValue(def, values, f.cle, prefill[f.cle], refs);
  return values;
}
