// Moving between the list, the record sheet and the form, and the form's input: opening a new or
// an edited record (the reader role and the module's edit lock refuse), leaving with the guard, the
// new record's autosave, the back key and the shell's abandon.
import { useEffect, useRef } from 'preact/hooks';
import type { ModuleRecord } from '../domain/types';
import { useBackHandler } from '../platform/backHandlers';
import type { ModuleData } from './dataSource';
import { deleteDraft, openNewForm, writeDraft } from './drafts';
import { changeFormValue, editFormValues, newFormValues } from './formLogic';
import { prefilledValues } from './openRequest';
import type { ListState } from './useListState';
import type { ModuleRecords } from './useModuleRecords';
import { leaveNeedsGuard, leavingDropsDraft } from './viewState';
import { MSG_NO_CREATE, MSG_NO_EDIT, type WorkspaceCore } from './workspaceCore';

/**
 * Another screen asked for a record sheet or a pre-filled new form of this module: done after the
 * first load only (`taken`), a later reload leaves the view as the user made it.
 */
/** The day a new form's dates start on: the feature's (the hotel's date) or the calendar's. */
function formDay(core: WorkspaceCore): Date {
  return core.props.hooks?.today?.() ?? new Date();
}

export function honourOpenRequest(core: WorkspaceCore, loaded: ModuleData, taken: { current: boolean }): void {
  const { def, dispatch } = core;
  const r = core.props.openRequest;
  if (taken.current || !r || r.moduleId !== core.mid) return;
  taken.current = true;
  if ('recordId' in r) {
    const found = loaded.records.find((x) => x.id === r.recordId);
    if (found) dispatch({ type: 'openSheet', record: found });
    return;
  }
  if (!core.canWrite) {
    core.setMessage(MSG_NO_CREATE);
    return;
  }
  core.setValues(prefilledValues(def, r.values, loaded.refs, new Date(), loaded.allRows[def.table], formDay(core)));
  dispatch({ type: 'openNew', restored: false });
  core.origin.current = r.origin ?? null;
}

export interface ViewNavigation {
  /** Leaves the form or sheet, through the guard when the form has unsaved input. */
  leaveView(): void;
  /** Leaves without saving (the guard's "Abandonner"). */
  abandonView(): void;
  openNew(): void;
  openEdit(r: ModuleRecord): void;
  openSheet(r: ModuleRecord): void;
  changeField(key: string, value: unknown): void;
  /** Sets a field from elsewhere than the form (quick create), against the references given. */
  applyChange(key: string, value: unknown, withRefs: ModuleData['refs']): void;
  clearDraft(): void;
}

export function useViewNavigation(core: WorkspaceCore, recs: ModuleRecords, list: ListState): ViewNavigation {
  const { def, mid, vs, dispatch, setMessage } = core;
  const { training } = core.props;
  const toList = () => {
    core.origin.current = null;
    dispatch({ type: 'toList' });
    list.scrollBackOnReturn();
  };

  /** Leaving a new-record form without saving is abandoning it: its autosave goes too. */
  const dropNewDraft = () => {
    if (leavingDropsDraft(vs)) deleteDraft(mid, training);
  };

  const abandonView = () => {
    dropNewDraft();
    toList();
  };

  const leaveView = () => {
    if (leaveNeedsGuard(vs)) {
      dispatch({ type: 'guard', open: true });
      return;
    }
    abandonView();
  };

  const openNew = () => {
    if (!core.canWrite) {
      setMessage(MSG_NO_CREATE);
      return;
    }
    // The banner of the last save speaks of another record: it goes when a form opens.
    setMessage('');
    list.rememberScroll();
    const opened = openNewForm(def, training, new Date(), recs.data?.allRows[def.table], formDay(core));
    core.setValues(opened.values);
    dispatch({ type: 'openNew', restored: opened.restored });
  };

  const openEdit = (r: ModuleRecord) => {
    dispatch({ type: 'rowActions', record: null });
    if (!core.canWrite) {
      setMessage(MSG_NO_EDIT);
      return;
    }
    const lock = core.props.hooks?.editLock?.(def.table, core.props.role, r);
    if (lock) {
      setMessage(lock.message);
      return;
    }
    setMessage('');
    list.rememberScroll();
    core.setValues(editFormValues(def, r));
    dispatch({ type: 'openEdit', record: r });
  };

  const openSheet = (r: ModuleRecord) => {
    list.rememberScroll();
    dispatch({ type: 'openSheet', record: r });
  };

  // A new record's values are kept as a draft at every change.
  const applyChange = (key: string, value: unknown, withRefs: ModuleData['refs']) =>
    core.setValues((prev) => {
      const changed = changeFormValue(def, prev, key, value, withRefs);
      const suggest = core.props.hooks?.suggestValues;
      const next = suggest ? suggest(def, key, changed, withRefs) : changed;
      if (!vs.editing) writeDraft(mid, training, next);
      return next;
    });

  const clearDraft = () => {
    deleteDraft(mid, training);
    core.setValues(newFormValues(def, null, new Date(), recs.data?.allRows[def.table], formDay(core)));
    dispatch({ type: 'formCleared' });
  };

  const changeField = (key: string, value: unknown) => {
    applyChange(key, value, recs.refs);
    dispatch({ type: 'fieldChanged', key });
  };

  // The dialogs register their own handlers on top of this one; an open form or sheet goes back
  // to the list before the shell navigates.
  useBackHandler(() => (vs.view !== 'liste' ? (leaveView(), true) : false));
  const abandonState = useRef(dropNewDraft);
  abandonState.current = dropNewDraft;
  useEffect(() => {
    const register = core.props.registerAbandon;
    register?.(() => abandonState.current());
    return () => register?.(null);
  }, []);

  return { leaveView, abandonView, openNew, openEdit, openSheet, changeField, applyChange, clearDraft };
}
