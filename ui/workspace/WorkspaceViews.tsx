// The workspace's three views (list, record sheet, form) wired to its state and actions.
import type { ModuleRecord } from '../domain/types';
import { ListView } from './ListView';
import { RecordSheet } from './RecordSheet';
import { RecordForm } from './RecordForm';
import type { DeleteActions, QuickCreation, SaveAction } from './recordActions';
import type { ListState } from './useListState';
import type { ModuleRecords } from './useModuleRecords';
import type { ViewNavigation } from './useViewNavigation';
import type { WorkspaceDocuments } from './useWorkspaceDocuments';
import type { WorkspaceCore } from './workspaceCore';

/** Everything the views and dialogs of one workspace read and call. */
export interface WorkspaceModel {
  core: WorkspaceCore;
  recs: ModuleRecords;
  list: ListState;
  nav: ViewNavigation;
  saving: SaveAction;
  deletes: DeleteActions;
  quick: QuickCreation;
  documents: WorkspaceDocuments;
}

export function ListPane({ w }: { w: WorkspaceModel }) {
  const { core, recs, list, nav } = w;
  return (
    <ListView
      def={core.def}
      phone={core.phone}
      loading={recs.loading && !recs.data}
      total={recs.records.length}
      displayed={list.displayed}
      recherche={list.recherche}
      filtre={list.filtre}
      tri={list.tri}
      selected={list.visibleSelection}
      allSelected={list.allSelected}
      canWrite={core.canWrite}
      canDelete={core.canDelete}
      devise={core.props.devise}
      onSearch={list.setRecherche}
      onFilter={list.setFiltre}
      onClearFilters={list.clearFilters}
      onSort={list.sortBy}
      onToggle={list.toggleOne}
      onToggleAll={list.toggleAll}
      onAdd={nav.openNew}
      onOpen={nav.openSheet}
      onEdit={nav.openEdit}
      onActions={(r) => core.dispatch({ type: 'rowActions', record: r })}
      onDeleteSelection={w.deletes.askDeleteSelection}
      docs={w.documents.docs}
    />
  );
}

export function SheetPane({ w, sheet }: { w: WorkspaceModel; sheet: ModuleRecord }) {
  const { core } = w;
  const { def, props } = core;
  return (
    <RecordSheet
      def={def}
      record={sheet}
      devise={props.devise}
      canWrite={core.canWrite}
      canDelete={core.canDelete}
      onDelete={w.deletes.askDeleteSheet}
      onEdit={() => w.nav.openEdit(sheet)}
      onSummary={() => void w.documents.sendSummary()}
      extra={props.hooks?.sheetActions?.({
        def,
        record: sheet,
        canWrite: core.canWrite,
        identifiant: props.identifiant,
        role: props.role,
        training: props.training,
        devise: props.devise,
        onMessage: core.setMessage,
        onChanged: () => props.onDataChanged?.(),
        openNew: (moduleId, values, origin) => props.onOpenRequest?.({ moduleId, values, origin }),
      })}
      docs={w.documents.docs}
      phone={core.phone}
    />
  );
}

export function FormPane({ w }: { w: WorkspaceModel }) {
  const { core, nav } = w;
  const { def, props, vs } = core;
  return (
    <RecordForm
      def={def}
      values={core.values}
      errors={vs.errors}
      devise={props.devise}
      paysCode={props.structure.paysCode}
      isNew={!vs.editing}
      draftRestored={vs.draftRestored}
      onClearDraft={nav.clearDraft}
      training={props.training}
      canWrite={core.canWrite}
      busy={core.busy}
      refs={w.recs.refs}
      onChange={nav.changeField}
      onSubmit={() => void w.saving.save()}
      onCancel={nav.leaveView}
      onQuickCreate={(f) => core.dispatch({ type: 'quick', field: f })}
      onStartTraining={() => props.onStartTraining?.(core.mid)}
      aside={props.hooks?.formAside?.({
        def,
        values: core.values,
        training: props.training,
        devise: props.devise,
        isNew: !vs.editing,
        apply: (values) => {
          for (const [key, value] of Object.entries(values)) nav.changeField(key, value);
        },
      })}
    />
  );
}
