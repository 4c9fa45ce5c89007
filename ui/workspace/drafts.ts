// Autosave of a new-record form, so typed values survive leaving the form without saving.
import { kvGetJson, kvRemove, kvSetJson } from '../platform/kv';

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
