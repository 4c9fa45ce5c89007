// The workspace's dialogs over its views: unsaved-input guard, a save check's confirmation (an
// overlapping booking), deletion, quick create and the phone row menu.
import { recordLabel } from './listLogic';
import { QuickCreate } from './QuickCreate';
import { DeleteDialog, GuardDialog, RowActionSheet } from './dialogs';
import type { WorkspaceModel } from './WorkspaceViews';

export function WorkspaceDialogs({ w }: { w: WorkspaceModel }) {
  const { core, saving, deletes, nav } = w;
  const { props, vs, dispatch, busy } = core;
  const { deletion, actionsFor } = vs;
  const quickTarget = w.quick.target;
  const docs = w.documents.docs;
  return (
    <>
      {vs.guardOpen && (
        <GuardDialog busy={busy} onContinue={() => dispatch({ type: 'guard', open: false })} onAbandon={nav.abandonView} onSave={() => void saving.save()} />
      )}
      {saving.confirm?.dialog({ busy, onEdit: saving.closeConfirm, onSaveAnyway: () => void saving.save(true) })}
      {deletion && (
        <DeleteDialog label={deletion.label} busy={busy} onCancel={() => dispatch({ type: 'askDelete', deletion: null })} onConfirm={() => void deletes.confirmDelete()} />
      )}
      {vs.quick && quickTarget && (
        <QuickCreate
          target={quickTarget}
          devise={props.devise}
          paysCode={props.structure.paysCode}
          canWrite={core.canWrite}
          identifiant={props.identifiant}
          training={props.training}
          existing={w.recs.refs[quickTarget.table] ?? []}
          allRows={w.recs.data?.allRows[quickTarget.table] ?? []}
          day={props.hooks?.today?.()}
          onClose={() => dispatch({ type: 'quick', field: null })}
          onCreated={(r, answer) => void w.quick.created(r, answer)}
        />
      )}
      {actionsFor && (
        <RowActionSheet
          moduleId={core.mid}
          label={recordLabel(actionsFor)}
          canWrite={core.canWrite}
          canDelete={core.canDelete}
          onClose={() => dispatch({ type: 'rowActions', record: null })}
          onOpen={() => nav.openSheet(actionsFor)}
          onEdit={() => nav.openEdit(actionsFor)}
          onDelete={() => deletes.askDeleteRow(actionsFor)}
          onPdf={() => {
            dispatch({ type: 'rowActions', record: null });
            docs.openSheetPreview(actionsFor);
          }}
          onPrint={() => {
            dispatch({ type: 'rowActions', record: null });
            docs.printSheet(actionsFor);
          }}
        />
      )}
    </>
  );
}
