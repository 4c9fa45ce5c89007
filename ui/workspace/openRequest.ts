// A request to open a module on one record's sheet, or on a new-record form with some values
// already chosen (the room board's empty cell, the front desk's actions). The asking screen
// leaves it here and opens the module; the workspace takes it once its records are loaded.
// `honore` names the reservation a new stay comes from: saving the stay honours it.
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { changeFormValue, newFormValues, type FormValues } from './formLogic';

export type OpenRequest =
  | { moduleId: string; recordId: string }
  | { moduleId: string; values: Readonly<Record<string, unknown>>; honore?: string };

let pending: OpenRequest | null = null;

export function requestOpen(r: OpenRequest): void {
  pending = r;
}

/** The request for this module, once; a request for another module is dropped. */
export function takeOpenRequest(moduleId: string): OpenRequest | null {
  const r = pending;
  pending = null;
  return r && r.moduleId === moduleId ? r : null;
}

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
): FormValues {
  let values = newFormValues(def, null, now, existing);
  const known = def.champs.filter((f) => f.cle in prefill && f.type !== 'calcule');
  const ordered = [...known.filter((f) => f.type === 'reference'), ...known.filter((f) => f.type !== 'reference')];
  for (const f of ordered) values = changeFormValue(def, values, f.cle, prefill[f.cle], refs);
  return values;
}
