// The one screen behind all five modules: list, record sheet and form, built from the module
// definition. The state and its transitions live in the hooks beside this file; the views are dumb.
import { useEffect, useRef } from 'preact/hooks';
import { sheetName } from '../domain/catalogue';
import { deleteActions, quickCreation, useSaveAction } from './recordActions';
import { useListState } from './useListState';
import { useModuleRecords } from './useModuleRecords';
import { honourOpenRequest, useViewNavigation } from './useViewNavigation';
import { useWorkspaceDocuments } from './useWorkspaceDocuments';
import { useWorkspaceCore, type ModuleWorkspaceProps, type WorkspaceCore } from './workspaceCore';
import { ViewChrome } from './ViewChrome';
import { FormPane, ListPane, SheetPane, type WorkspaceModel } from './WorkspaceViews';
import { WorkspaceDialogs } from './WorkspaceDialogs';
import './workspace.css';

export type { WorkspaceView } from './viewState';
export type { ModuleWorkspaceProps } from './workspaceCore';
export type { OpenRequest } from './openRequest';

export function ModuleWorkspace(props: ModuleWorkspaceProps) {
  // A different module is a fresh workspace: every dialog, selection and form is dropped.
  return <Workspace key={props.module.id} {...props} />;
}

/** Tells the shell the title of the view shown and whether the form holds unsaved input. */
function useShellReports(core: WorkspaceCore): void {
  const { def, props } = core;
  const { view, editing, dirty } = core.vs;
  const titre = view === 'liste' ? def.nom : view === 'fiche' ? sheetName(def) : `${editing ? 'Modifier' : 'Nouveau'} — ${def.objetCentral}`;
  useEffect(() => {
    props.onViewChange?.(view, titre);
  }, [view, titre]);
  const formDirty = view === 'formulaire' && dirty;
  useEffect(() => {
    props.onDirtyChange?.(formDirty);
  }, [formDirty]);
  useEffect(() => () => props.onDirtyChange?.(false), []);
}

function Workspace(props: ModuleWorkspaceProps) {
  const core = useWorkspaceCore(props);
  const requestTaken = useRef(false);
  const recs = useModuleRecords(core, (loaded) => honourOpenRequest(core, loaded, requestTaken));
  const list = useListState(core, recs);
  useShellReports(core);
  const saving = useSaveAction(core, recs, list);
  const documents = useWorkspaceDocuments(core, recs);
  const nav = useViewNavigation(core, recs, list);
  const w: WorkspaceModel = {
    core,
    recs,
    list,
    nav,
    saving,
    deletes: deleteActions(core, list),
    quick: quickCreation(core, recs, nav),
    documents,
  };

  const { def, vs } = core;
  const { view, sheet } = vs;
  const contextTitle =
    view === 'fiche' ? sheetName(def) : `${vs.editing ? 'Modifier' : 'Nouveau'} · ${def.objetCentral}`;
  return (
    <section class={`ws-root${core.phone ? ' ws-phone' : ''}`} data-testid={`module-${core.mid}`} data-vue={view}>
      <ViewChrome
        view={view}
        phone={core.phone}
        title={contextTitle}
        message={core.message}
        onLeave={nav.leaveView}
        onCloseMessage={() => core.setMessage('')}
      />
      {view === 'liste' && <ListPane w={w} />}
      {view === 'fiche' && sheet && <SheetPane w={w} sheet={sheet} />}
      {view === 'formulaire' && <FormPane w={w} />}
      <WorkspaceDialogs w={w} />
      {documents.docs.overlay}
    </section>
  );
}
