// The workspace's writes: saving the form (with the module hooks' checks before and after),
// deleting records, and taking in a record made by quick create.
import type { ModuleRecord } from '../domain/types';
import { moduleByTable } from '../domain/catalogue';
import { amountRefusals, checkRecordBeforeSave } from '../domain/values';
import { useState } from 'preact/hooks';
import type { SaveCheck, SaveRequest } from '../kit/moduleHooks';
import { removeRecords, saveRecord } from './dataSource';
import { deleteDraft } from './drafts';
import { recordToSave } from './formLogic';
import { recordLabel } from './listLogic';
import type { ListState } from './useListState';
import type { ModuleRecords } from './useModuleRecords';
import type { ViewNavigation } from './useViewNavigation';
import { MSG_NO_DELETE, MSG_NO_SAVE, type WorkspaceCore } from './workspaceCore';

export function useSaveAction(core: WorkspaceCore, recs: ModuleRecords, list: ListState) {
  const { def, props, dispatch, setMessage, setBusy } = core;
  /** The confirmation a check holds the save behind, while it is shown. */
  const [confirm, setConfirm] = useState<Extract<SaveCheck, { stop: 'confirmer' }> | null>(null);
  const save = async (overClash = false) => {
    if (!core.canWrite) {
      setMessage(MSG_NO_SAVE);
      return;
    }
    const { editing } = core.vs;
    const record = recordToSave(def, core.values, editing?.id ?? null);
    const failures = [...checkRecordBeforeSave(def.champs, record, { records: recs.records, editedId: editing?.id }), ...amountRefusals(def.champs, record)];
    if (failures.length > 0) {
      const errs: Record<string, string> = {};
      for (const f of failures) errs[f.cle] ??= f.message;
      dispatch({ type: 'invalid', errors: errs });
      return;
    }
    setBusy(true);
    // The module's own checks (the front desk's: a closed cash day, another booking of the same room and nights).
    const request: SaveRequest = {
      table: def.table,
      role: props.role,
      user: props.identifiant,
      training: props.training,
      record,
      stored: editing ? recs.records.find((x) => x.id === editing.id) : undefined,
      origin: editing ? null : core.origin.current,
    };
    const check: SaveCheck = props.hooks?.beforeSave ? await props.hooks.beforeSave(request, overClash) : { stop: null };
    if (check.stop) {
      setBusy(false);
      if (check.stop === 'refus') setMessage(check.message);
      else setConfirm(check);
      dispatch({ type: 'guard', open: false });
      // A refusal about one field (a room that does not exist) is said under that field too.
      if (check.stop === 'refus' && check.field) dispatch({ type: 'invalid', errors: { [check.field]: check.message } });
      return;
    }
    // Based on the version the edit started from: a record changed meanwhile (a phone's change
    // pulled while the form was open) comes back as a conflict, never overwritten.
    const outcome = await saveRecord(def.table, record, props.identifiant, props.training, editing ? editing.version : null);
    setBusy(false);
    setConfirm(null);
    if (!outcome.ok && outcome.conflict) {
      // What was typed is kept with the conflict (until the user chooses in its dialog): the form
      // has nothing left to lose, so it closes instead of staying open as unsaved.
      setMessage(outcome.message);
      dispatch({ type: 'toList' });
      list.scrollBackOnReturn();
      return;
    }
    if (!outcome.ok) {
      setMessage(outcome.message || 'Enregistrement non appliqué.');
      dispatch({ type: 'guard', open: false });
      return;
    }
    core.origin.current = null;
    const honoured = check.after ? await check.after(outcome.record.id) : '';
    if (!editing) deleteDraft(core.mid, props.training);
    setMessage((outcome.message || (editing ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.')) + honoured);
    dispatch({ type: 'saved', record: outcome.record });
    list.scrollBackOnReturn();
    props.onDataChanged?.();
  };
  return { save, confirm, closeConfirm: () => setConfirm(null) };
}

export type SaveAction = ReturnType<typeof useSaveAction>;

export function deleteActions(core: WorkspaceCore, list: ListState) {
  const { def, props, vs, dispatch, setMessage } = core;
  /** True (and says why) when this role may not delete. */
  const deleteRefused = () => {
    if (core.canDelete) return false;
    setMessage(MSG_NO_DELETE);
    return true;
  };

  const confirmDelete = async () => {
    if (!vs.deletion) return;
    if (deleteRefused()) {
      dispatch({ type: 'askDelete', deletion: null });
      return;
    }
    const ids = vs.deletion.ids;
    core.setBusy(true);
    const outcome = await removeRecords(def.table, ids, props.identifiant, props.training);
    core.setBusy(false);
    if (!outcome.ok) {
      dispatch({ type: 'askDelete', deletion: null });
      setMessage(outcome.message || 'Suppression non appliquée.');
      return;
    }
    // Deleting the record the sheet shows returns to the list.
    if (vs.view === 'fiche' && vs.sheet && ids.includes(vs.sheet.id)) list.scrollBackOnReturn();
    dispatch({ type: 'deleted', ids });
    props.onDataChanged?.();
    setMessage(`${ids.length} élément(s) supprimé(s) définitivement.`);
  };

  return {
    askDeleteSelection: () => {
      if (deleteRefused()) return;
      const ids = list.displayed.filter((r) => list.visibleSelection.has(r.id)).map((r) => r.id);
      if (ids.length === 0) return;
      dispatch({ type: 'askDelete', deletion: { ids, label: `${ids.length} élément(s) sélectionné(s)` } });
    },
    askDeleteSheet: () => {
      if (deleteRefused()) return;
      if (vs.sheet) dispatch({ type: 'askDelete', deletion: { ids: [vs.sheet.id], label: `cette fiche (${def.objetCentral})` } });
    },
    askDeleteRow: (r: ModuleRecord) => {
      dispatch({ type: 'rowActions', record: null });
      if (deleteRefused()) return;
      dispatch({ type: 'askDelete', deletion: { ids: [r.id], label: recordLabel(r) } });
    },
    confirmDelete,
  };
}

export type DeleteActions = ReturnType<typeof deleteActions>;

export function quickCreation(core: WorkspaceCore, recs: ModuleRecords, nav: ViewNavigation) {
  const { quick } = core.vs;
  const target = quick?.reference ? moduleByTable(quick.reference) : undefined;
  const created = async (record: ModuleRecord, answer?: string) => {
    const field = quick;
    // The write path has already patched the lists (see onTableChange in useModuleRecords).
    const fresh = recs.dataRef.current;
    const label = recordLabel(record);
    if (field) {
      // Fresh references, so that the rate copy sees the room just created.
      nav.applyChange(field.cle, label, fresh?.refs ?? recs.refs);
    }
    core.dispatch({ type: 'quickDone', changed: field !== null });
    core.props.onDataChanged?.();
    core.setMessage(answer || `${target?.objetCentral ?? ''} « ${label} » créé et sélectionné.`);
  };
  return { target, created };
}

export type QuickCreation = ReturnType<typeof quickCreation>;
