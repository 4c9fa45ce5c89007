// What the workspace shows and has open, as one state changed by named actions: the view (list,
// sheet, form), the record being edited, the selection and the dialogs. Pure; side effects
// (drafts, scroll memory, saving) stay with the component.
import type { FieldDefinition, ModuleRecord } from '../domain/types';

export type WorkspaceView = 'liste' | 'formulaire' | 'fiche';

export interface Deletion {
  ids: string[];
  label: string;
}

export interface ViewState {
  view: WorkspaceView;
  /** The record the form edits; null for a new record. */
  editing: { id: string; version: number } | null;
  /** The record the sheet shows (kept after saving, so a sheet reopened shows the saved one). */
  sheet: ModuleRecord | null;
  /** The form has input not saved yet. */
  dirty: boolean;
  errors: Readonly<Record<string, string>>;
  /** The new-record form came back from its autosave. */
  draftRestored: boolean;
  selected: ReadonlySet<string>;
  guardOpen: boolean;
  deletion: Deletion | null;
  quick: FieldDefinition | null;
  actionsFor: ModuleRecord | null;
}

export type ViewAction =
  | { type: 'openNew'; restored: boolean }
  | { type: 'openEdit'; record: ModuleRecord }
  | { type: 'openSheet'; record: ModuleRecord }
  | { type: 'toList' }
  | { type: 'saved'; record: ModuleRecord }
  | { type: 'invalid'; errors: Record<string, string> }
  | { type: 'fieldChanged'; key: string }
  | { type: 'formCleared' }
  | { type: 'refreshed'; records: readonly ModuleRecord[] }
  | { type: 'deleted'; ids: readonly string[] }
  | { type: 'guard'; open: boolean }
  | { type: 'askDelete'; deletion: Deletion | null }
  | { type: 'quick'; field: FieldDefinition | null }
  | { type: 'quickDone'; changed: boolean }
  | { type: 'rowActions'; record: ModuleRecord | null }
  | { type: 'toggle'; id: string }
  | { type: 'select'; ids: readonly string[] };

export const INITIAL_VIEW_STATE: ViewState = {
  view: 'liste',
  editing: null,
  sheet: null,
  dirty: false,
  errors: {},
  draftRestored: false,
  selected: new Set(),
  guardOpen: false,
  deletion: null,
  quick: null,
  actionsFor: null,
};

const NO_ERRORS: Readonly<Record<string, string>> = {};

/** Back on the list: the form's state goes, the sheet's record and the selection stay. */
function list(s: ViewState): ViewState {
  return { ...s, view: 'liste', editing: null, dirty: false, errors: NO_ERRORS, guardOpen: false, draftRestored: false };
}

/** The version a save of `r` expects to replace (1 when the record carries none). */
function versionOf(r: ModuleRecord): number {
  const v = Number(r.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? v : 1;
}

export function viewReducer(s: ViewState, a: ViewAction): ViewState {
  switch (a.type) {
    case 'openNew':
      return { ...s, view: 'formulaire', editing: null, dirty: false, errors: NO_ERRORS, draftRestored: a.restored, guardOpen: false, deletion: null, quick: null, actionsFor: null };
    case 'openEdit':
      return { ...s, view: 'formulaire', editing: { id: a.record.id, version: versionOf(a.record) }, dirty: false, errors: NO_ERRORS, draftRestored: false, actionsFor: null };
    case 'openSheet':
      return { ...s, view: 'fiche', sheet: a.record, actionsFor: null };
    case 'toList':
      return list(s);
    case 'saved':
      return list({ ...s, sheet: a.record });
    case 'invalid':
      return { ...s, errors: a.errors, guardOpen: false };
    case 'fieldChanged': {
      if (!(a.key in s.errors)) return { ...s, dirty: true };
      const { [a.key]: _dropped, ...rest } = s.errors;
      return { ...s, dirty: true, errors: rest };
    }
    case 'formCleared':
      return { ...s, dirty: false, errors: NO_ERRORS, draftRestored: false };
    case 'refreshed':
      return s.sheet ? { ...s, sheet: a.records.find((r) => r.id === s.sheet!.id) ?? s.sheet } : s;
    case 'deleted': {
      const selected = new Set([...s.selected].filter((id) => !a.ids.includes(id)));
      if (!s.sheet || !a.ids.includes(s.sheet.id)) return { ...s, selected, deletion: null };
      const next = { ...s, selected, deletion: null, sheet: null };
      return s.view === 'fiche' ? list(next) : next;
    }
    case 'guard':
      return { ...s, guardOpen: a.open };
    case 'askDelete':
      return { ...s, deletion: a.deletion };
    case 'quick':
      return { ...s, quick: a.field };
    case 'quickDone':
      return { ...s, quick: null, dirty: s.dirty || a.changed };
    case 'rowActions':
      return { ...s, actionsFor: a.record };
    case 'toggle': {
      const selected = new Set(s.selected);
      if (selected.has(a.id)) selected.delete(a.id);
      else selected.add(a.id);
      return { ...s, selected };
    }
    case 'select':
      return { ...s, selected: new Set(a.ids) };
  }
}

/** Leaving the form with unsaved input asks first; anything else goes straight back to the list. */
export function leaveNeedsGuard(s: ViewState): boolean {
  return s.view === 'formulaire' && s.dirty;
}

/** Leaving this view abandons a new record: its autosave must go too. */
export function leavingDropsDraft(s: ViewState): boolean {
  return s.view === 'formulaire' && !s.editing;
}
