// Autosave of a new-record form, so typed values survive what the user did not choose (a lock,
// a reload, a closed window). Leaving the form on purpose drops it.
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { kvGetJson, kvRemove, kvSetJson } from '../platform/kv';
import { newFormValues, type FormValues } from './formLogic';

export function draftKey(moduleId: string, formation: boolean): string {
  return `orvela-draft-${moduleId}-${formation ? 'form' : 'op'}`;
}

export function readDraft(moduleId: string, formation: boolean): Record<string, unknown> | null {
  const v = kvGetJson<unknown>(draftKey(moduleId, formation), null);
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
}

export function writeDraft(moduleId: string, formation: boolean, values: Record<string, unknown>): void {
  kvSetJson(draftKey(moduleId, formation), values);
}

export function deleteDraft(moduleId: string, formation: boolean): void {
  kvRemove(draftKey(moduleId, formation));
}

/**
 * The values a new form opens with, and whether they came from the autosave (only a change the
 * user typed writes one).
 */
export function openNewForm(
  def: ModuleDefinition,
  formation: boolean,
  now: Date = new Date(),
  existing: readonly ModuleRecord[] = [],
): { values: FormValues; restored: boolean } {
  const draft = readDraft(def.id, formation);
  return { values: newFormValues(def, draft, now, existing), restored: draft !== null };
}
