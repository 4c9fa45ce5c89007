// Autosave of a new-record form, so typed values survive what the user did not choose (a lock,
// a reload, a closed window). Leaving the form on purpose drops it.
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { kvGetJson, kvRemove, kvSetJson } from '../platform/kv';
import { newFormValues, type FormValues } from './formLogic';

// Whose drafts these are: a phone passed from hand to hand must not offer one person's typing to
// the next. Set by the shell when an account signs in (null: no account known).
let owner: string | null = null;

export function setDraftOwner(id: string | null): void {
  owner = id || null;
}

/** The key before drafts belonged to an account; still read, and taken over by the first reader. */
function legacyKey(moduleId: string, training: boolean): string {
  return `orvela-draft-${moduleId}-${training ? 'form' : 'op'}`;
}

export function draftKey(moduleId: string, training: boolean, account: string | null = owner): string {
  const key = legacyKey(moduleId, training);
  return account ? `${key}-${account}` : key;
}

function asDraft(v: unknown): Record<string, unknown> | null {
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
}

export function readDraft(moduleId: string, training: boolean): Record<string, unknown> | null {
  const own = asDraft(kvGetJson<unknown>(draftKey(moduleId, training), null));
  if (own || !owner) return own;
  const legacy = asDraft(kvGetJson<unknown>(legacyKey(moduleId, training), null));
  if (legacy && kvSetJson(draftKey(moduleId, training), legacy)) kvRemove(legacyKey(moduleId, training));
  return legacy;
}

export function writeDraft(moduleId: string, training: boolean, values: Record<string, unknown>): void {
  kvSetJson(draftKey(moduleId, training), values);
}

export function deleteDraft(moduleId: string, training: boolean): void {
  kvRemove(draftKey(moduleId, training));
}

/**
 * The values a new form opens with, and whether they came from the autosave (only a change the
 * user typed writes one).
 */
export function openNewForm(
  def: ModuleDefinition,
  training: boolean,
  now: Date = new Date(),
  existing: readonly ModuleRecord[] = [],
  day: Date = now,
): { values: FormValues; restored: boolean } {
  const draft = readDraft(def.id, training);
  return { values: newFormValues(def, draft, now, existing, day), restored: draft !== null };
}
