// The one screen behind all five modules: list, record sheet and form, built from the module
// definition. This file holds the workspace state and its transitions; the views are dumb.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import type { ModuleDefinition, ModuleRecord, SortDirection } from '../domain/types';
import { moduleByTable } from '../domain/catalogue';
import { checkRecordBeforeSave } from '../domain/values';
import { permissionsFor } from '../access/roles';
import type { Structure } from '../domain/identity';
import { openMessagingLink } from '../platform/messaging';
import { useBackHandler } from '../platform/backHandlers';
import {
  ALL_STATUSES,
  filterStep,
  type FilterStep,
  nextSort,
  prepareSearchTexts,
  recordLabel,
} from './listLogic';
import { recallViewMemory, storeViewMemory } from './viewMemory';
import { loadModuleData, patchModuleData, referencedTables, removeRecords, saveRecord, type ModuleData } from './dataSource';
import { onTableChange } from '../store/tableCache';
import { useSortedList } from './useSortedList';
import { changeFormValue, editFormValues, newFormValues, recordToSave, type FormValues } from './formLogic';
import { deleteDraft, openNewForm, writeDraft } from './drafts';
import { recordSummary } from './summary';
import { prefilledValues, requestOpen, takeOpenRequest } from './openRequest';
import { OverlapDialog, useOverlapGuard } from '../frontdesk/overlapGuard';
import { withSuggestedNights } from '../frontdesk/nights';
import { GuestFlowActions } from '../frontdesk/GuestFlow';
import { closedRefusal, MSG_CLOSED_MOVEMENT } from '../frontdesk/cashClose';
import { afterSave, beforeSave, type SaveContext } from '../frontdesk/saveSteps';
import { usePhoneMode } from './usePhoneMode';
import { ListView } from './ListView';
import { RecordSheet } from './RecordSheet';
import { RecordForm } from './RecordForm';
import { QuickCreate } from './QuickCreate';
import { DeleteDialog, GuardDialog, RowActionSheet } from './dialogs';
import { ViewChrome } from './ViewChrome';
import { useModuleDocuments } from '../documents/useModuleDocuments';
import { INITIAL_VIEW_STATE, leaveNeedsGuard, leavingDropsDraft, viewReducer, type WorkspaceView } from './viewState';
import './workspace.css';

export type { WorkspaceView } from './viewState';

export interface ModuleWorkspaceProps {
  module: ModuleDefinition;
  identifiant: string;
  role: string;
  devise: string;
  structure: Structure;
  formation: boolean;
  onDirtyChange?: (dirty: boolean) => void;
  onViewChange?: (view: WorkspaceView, titre: string) => void;
  onStartTraining?: (moduleId: string) => void;
  onDataChanged?: () => void;
  /** Changes when the data behind the lists changed elsewhere (a collaborator's new snapshot): reload. */
  dataVersion?: unknown;
  /** Opens another module (the front desk's "Transformer en séjour"). */
  onOpenModule?: (moduleId: string) => void;
}

/** The shell's guard left the form without saving: a new record's autosave goes with it. */
export const ABANDON_FORM_EVENT = 'orvela-abandon-formulaire';

const MSG_NO_CREATE = "Rôle Lecteur : la création d'enregistrements n'est pas autorisée.";
const MSG_NO_EDIT = "Rôle Lecteur : la modification n'est pas autorisée.";
const MSG_NO_SAVE = 'Rôle Lecteur : enregistrement refusé (lecture seule).';
const MSG_NO_DELETE = "Votre rôle ne permet pas la suppression d'enregistrements.";

export function ModuleWorkspace(props: ModuleWorkspaceProps) {
  // A different module is a fresh workspace: every dialog, selection and form is dropped.
  return <Workspace key={props.module.id} {...props} />;
}

function Workspace(props: ModuleWorkspaceProps) {
  const def = props.module;
  const mid = def.id;
  const perms = permissionsFor(props.role);
  const canWrite = perms.peutEcrire;
  const canDelete = perms.peutSupprimer;
  const phone = usePhoneMode();

  const remembered = useMemo(() => recallViewMemory(mid), [mid]);
  const [recherche, setRecherche] = useState(remembered?.recherche ?? '');
  const [filtre, setFiltre] = useState(remembered?.filtreStatut ?? ALL_STATUSES);
  const [tri, setTri] = useState<{ column: string; direction: SortDirection }>(() =>
    remembered ? { column: remembered.triColonne, direction: remembered.triSens } : { column: def.triDefaut.colonne, direction: def.triDefaut.sens },
  );
  const scrollMemory = useRef(remembered?.scrollY ?? 0);
  const pendingScroll = useRef<number | null>(remembered?.scrollY ? remembered.scrollY : null);

  const [data, setData] = useState<ModuleData | null>(null);
  const [loading, setLoading] = useState(true);
  const [vs, dispatch] = useReducer(viewReducer, INITIAL_VIEW_STATE);
  const { view, selected, editing, errors, dirty, sheet, guardOpen, deletion, quick, actionsFor, draftRestored } = vs;
  const [values, setValues] = useState<FormValues>({});
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);

  const records = data?.records ?? [];
  const refs = data?.refs ?? {};

  // ---- loading -------------------------------------------------------------------------
  const loadSeq = useRef(0);
  const dataRef = useRef<ModuleData | null>(null);
  const loadingRef = useRef(false);
  const reload = useCallback(async (): Promise<ModuleData | null> => {
    const seq = ++loadSeq.current;
    loadingRef.current = true;
    setLoading(true);
    let next: ModuleData;
    try {
      next = await loadModuleData(def, props.formation);
    } catch (e) {
      next = { records: [], refs: {}, allRows: {} };
      setMessage(e instanceof Error ? e.message : 'Lecture des données impossible.');
    }
    if (seq !== loadSeq.current) return null;
    loadingRef.current = false;
    dataRef.current = next;
    setData(next);
    setLoading(false);
    dispatch({ type: 'refreshed', records: next.records });
    return next;
  }, [def, props.formation, props.dataVersion]);

  useEffect(() => {
    void reload().then((loaded) => loaded && openRequested(loaded));
  }, [reload]);

  /** The reservation the open stay form comes from, honoured when the stay is saved. */
  const honours = useRef<string | null>(null);
  /** Another screen asked for a record sheet or a pre-filled new form of this module. */
  const openRequested = (loaded: ModuleData) => {
    const r = takeOpenRequest(mid);
    if (!r) return;
    if ('recordId' in r) {
      const found = loaded.records.find((x) => x.id === r.recordId);
      if (found) dispatch({ type: 'openSheet', record: found });
      return;
    }
    if (!canWrite) {
      setMessage(MSG_NO_CREATE);
      return;
    }
    setValues(prefilledValues(def, r.values, loaded.refs, new Date(), loaded.allRows[def.table]));
    dispatch({ type: 'openNew', restored: false });
    honours.current = r.honore ?? null;
  };
  // Every committed write (this screen's, an import, a pull from a phone, another page) patches
  // the list in place; only a table replaced as a whole is loaded again.
  useEffect(
    () =>
      onTableChange((change) => {
        const prev = dataRef.current;
        if (change.table !== def.table && !referencedTables(def).includes(change.table)) return;
        // While a load is running (opening, training switch) the list in hand may be the old one.
        const next = prev && !loadingRef.current && patchModuleData(def, props.formation, prev, change);
        if (!next) {
          void reload();
          return;
        }
        loadSeq.current++;
        dataRef.current = next;
        setData(next);
        dispatch({ type: 'refreshed', records: next.records });
      }),
    [def, props.formation, reload],
  );

  // ---- displayed list ------------------------------------------------------------------
  // The search texts are prepared in short slices while the browser is idle after the first
  // paint (rows already prepared in this run are skipped), or all at the first keystroke if that
  // comes sooner.
  useEffect(() => {
    if (records.length === 0) return;
    let at = 0;
    let handle = 0;
    const w = window as { requestIdleCallback?: (cb: () => void) => number; cancelIdleCallback?: (h: number) => void };
    const slice = () => {
      at = prepareSearchTexts(records, at, 8);
      if (at < records.length) handle = w.requestIdleCallback ? w.requestIdleCallback(slice) : window.setTimeout(slice, 0);
    };
    handle = w.requestIdleCallback ? w.requestIdleCallback(slice) : window.setTimeout(slice, 50);
    return () => (w.cancelIdleCallback ? w.cancelIdleCallback(handle) : window.clearTimeout(handle));
  }, [records]);
  const sorted = useSortedList(def, data, tri);
  const lastFilter = useRef<FilterStep | null>(null);
  const displayed = useMemo(() => {
    lastFilter.current = filterStep(def, sorted, recherche, filtre, lastFilter.current);
    return lastFilter.current.result;
  }, [def, sorted, recherche, filtre]);
  // Only what is on screen counts as selected: a search never leaves hidden records selected.
  const visibleSelection = useMemo<ReadonlySet<string>>(() => {
    if (selected.size === 0) return selected;
    const s = new Set<string>();
    for (const r of displayed) if (selected.has(r.id)) s.add(r.id);
    return s;
  }, [selected, displayed]);

  // ---- view memory ---------------------------------------------------------------------
  const latest = useRef({ recherche, filtre, tri, view });
  latest.current = { recherche, filtre, tri, view };
  const storeMemory = (scrollY: number) => {
    const l = latest.current;
    storeViewMemory(mid, { recherche: l.recherche, filtreStatut: l.filtre, triColonne: l.tri.column, triSens: l.tri.direction, scrollY });
  };

  const firstMemoryWrite = useRef(true);
  useEffect(() => {
    if (firstMemoryWrite.current) {
      firstMemoryWrite.current = false;
      return;
    }
    storeMemory(scrollMemory.current);
  }, [recherche, filtre, tri]);

  useEffect(() => () => storeMemory(latest.current.view === 'liste' ? window.scrollY : scrollMemory.current), []);

  const rememberScroll = () => {
    if (view !== 'liste') return;
    scrollMemory.current = window.scrollY;
    storeMemory(scrollMemory.current);
  };

  // Back on the list (or first load), return to where the list was.
  useLayoutEffect(() => {
    if (view !== 'liste' || !data || pendingScroll.current === null) return;
    const y = pendingScroll.current;
    pendingScroll.current = null;
    window.scrollTo(0, y);
  }, [view, data]);

  // ---- reports to the shell ------------------------------------------------------------
  const titre = view === 'liste' ? def.nom : view === 'fiche' ? `Fiche — ${def.objetCentral}` : `${editing ? 'Modifier' : 'Nouveau'} — ${def.objetCentral}`;
  useEffect(() => {
    props.onViewChange?.(view, titre);
  }, [view, titre]);
  const formDirty = view === 'formulaire' && dirty;
  useEffect(() => {
    props.onDirtyChange?.(formDirty);
  }, [formDirty]);
  useEffect(() => () => props.onDirtyChange?.(false), []);

  // ---- navigation between views --------------------------------------------------------
  const toList = () => {
    honours.current = null;
    dispatch({ type: 'toList' });
    pendingScroll.current = scrollMemory.current;
  };

  /** Leaving a new-record form without saving is abandoning it: its autosave goes too. */
  const dropNewDraft = () => {
    if (leavingDropsDraft(vs)) deleteDraft(mid, props.formation);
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
    if (!canWrite) {
      setMessage(MSG_NO_CREATE);
      return;
    }
    rememberScroll();
    const opened = openNewForm(def, props.formation, new Date(), data?.allRows[def.table]);
    setValues(opened.values);
    dispatch({ type: 'openNew', restored: opened.restored });
  };

  const openEdit = (r: ModuleRecord) => {
    dispatch({ type: 'rowActions', record: null });
    if (!canWrite) {
      setMessage(MSG_NO_EDIT);
      return;
    }
    if (closedRefusal(def.table, props.role, r, r, []) === MSG_CLOSED_MOVEMENT) {
      setMessage(MSG_CLOSED_MOVEMENT);
      return;
    }
    rememberScroll();
    setValues(editFormValues(def, r));
    dispatch({ type: 'openEdit', record: r });
  };

  const openSheet = (r: ModuleRecord) => {
    rememberScroll();
    dispatch({ type: 'openSheet', record: r });
  };

  // ---- form ----------------------------------------------------------------------------
  // A new record's values are kept as a draft at every change.
  const applyChange = (key: string, value: unknown, withRefs: ModuleData['refs']) =>
    setValues((prev) => {
      const next = withSuggestedNights(def, key, changeFormValue(def, prev, key, value, withRefs));
      if (!editing) writeDraft(mid, props.formation, next);
      return next;
    });

  const clearDraft = () => {
    deleteDraft(mid, props.formation);
    setValues(newFormValues(def, null, new Date(), data?.allRows[def.table]));
    dispatch({ type: 'formCleared' });
  };

  const changeField = (key: string, value: unknown) => {
    applyChange(key, value, refs);
    dispatch({ type: 'fieldChanged', key });
  };

  const overlap = useOverlapGuard();
  const save = async (overClash = false) => {
    if (!canWrite) {
      setMessage(MSG_NO_SAVE);
      return;
    }
    const record = recordToSave(def, values, editing?.id ?? null);
    const failures = checkRecordBeforeSave(def.champs, record, { records, editedId: editing?.id });
    if (failures.length > 0) {
      const errs: Record<string, string> = {};
      for (const f of failures) errs[f.cle] = f.message;
      dispatch({ type: 'invalid', errors: errs });
      return;
    }
    setBusy(true);
    // The front desk's checks: a closed cash day, another booking of the same room and nights.
    const frontDesk: SaveContext = {
      table: def.table,
      role: props.role,
      user: props.identifiant,
      formation: props.formation,
      record,
      stored: editing ? records.find((x) => x.id === editing.id) : undefined,
      fromReservation: editing ? null : honours.current,
    };
    const check = await beforeSave(frontDesk, overClash);
    if (check.stop) {
      setBusy(false);
      if (check.stop === 'refus') setMessage(check.message);
      else overlap.show(check.clashes);
      dispatch({ type: 'guard', open: false });
      return;
    }
    // The version the edit started from: a collaborator's change is based on it (the write path ignores it).
    const based = editing ? { ...record, version_enregistrement: editing.version } : record;
    const outcome = await saveRecord(def.table, based, props.identifiant, props.formation);
    setBusy(false);
    overlap.close();
    if (!outcome.ok) {
      setMessage(outcome.message || 'Enregistrement non appliqué.');
      dispatch({ type: 'guard', open: false });
      return;
    }
    honours.current = null;
    const honoured = await afterSave(frontDesk, outcome.record.id, check.clashes);
    if (!editing) deleteDraft(mid, props.formation);
    setMessage((outcome.message || (editing ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.')) + honoured);
    dispatch({ type: 'saved', record: outcome.record });
    pendingScroll.current = scrollMemory.current;
    props.onDataChanged?.();
  };

  // ---- quick create --------------------------------------------------------------------
  const quickTarget = quick?.reference ? moduleByTable(quick.reference) : undefined;
  const quickCreated = async (created: ModuleRecord, answer?: string) => {
    const field = quick;
    // The write path has already patched the lists (see onTableChange above).
    const fresh = dataRef.current;
    const label = recordLabel(created);
    if (field) {
      // Fresh references, so that the rate copy sees the room just created.
      applyChange(field.cle, label, fresh?.refs ?? refs);
    }
    dispatch({ type: 'quickDone', changed: field !== null });
    props.onDataChanged?.();
    setMessage(answer || `${quickTarget?.objetCentral ?? ''} « ${label} » créé et sélectionné.`);
  };

  // ---- deletion ------------------------------------------------------------------------
  /** True (and says why) when this role may not delete. */
  const deleteRefused = () => {
    if (canDelete) return false;
    setMessage(MSG_NO_DELETE);
    return true;
  };

  const askDeleteSelection = () => {
    if (deleteRefused()) return;
    const ids = displayed.filter((r) => visibleSelection.has(r.id)).map((r) => r.id);
    if (ids.length === 0) return;
    dispatch({ type: 'askDelete', deletion: { ids, label: `${ids.length} élément(s) sélectionné(s)` } });
  };

  const askDeleteSheet = () => {
    if (deleteRefused()) return;
    if (sheet) dispatch({ type: 'askDelete', deletion: { ids: [sheet.id], label: `cette fiche (${def.objetCentral})` } });
  };

  const askDeleteRow = (r: ModuleRecord) => {
    dispatch({ type: 'rowActions', record: null });
    if (deleteRefused()) return;
    dispatch({ type: 'askDelete', deletion: { ids: [r.id], label: recordLabel(r) } });
  };

  const confirmDelete = async () => {
    if (!deletion) return;
    if (deleteRefused()) {
      dispatch({ type: 'askDelete', deletion: null });
      return;
    }
    const ids = deletion.ids;
    setBusy(true);
    const outcome = await removeRecords(def.table, ids, props.identifiant, props.formation);
    setBusy(false);
    if (!outcome.ok) {
      dispatch({ type: 'askDelete', deletion: null });
      setMessage(outcome.message || 'Suppression non appliquée.');
      return;
    }
    // Deleting the record the sheet shows returns to the list.
    if (view === 'fiche' && sheet && ids.includes(sheet.id)) pendingScroll.current = scrollMemory.current;
    dispatch({ type: 'deleted', ids });
    props.onDataChanged?.();
    setMessage(`${ids.length} élément(s) supprimé(s) définitivement.`);
  };

  // ---- summary message -----------------------------------------------------------------
  const sendSummary = async (record: ModuleRecord | null = sheet) => {
    if (!record) return;
    const text = recordSummary(def, record, props.structure.nomOrganisme, props.devise);
    try {
      await openMessagingLink(text);
      setMessage('WhatsApp ouvert avec le récapitulatif de la fiche.');
    } catch (e) {
      setMessage(e instanceof Error ? e.message : String(e));
    }
  };

  // ---- documents -----------------------------------------------------------------------
  const docs = useModuleDocuments({
    def,
    structure: props.structure,
    devise: props.devise,
    canWrite,
    identifiant: props.identifiant,
    formation: props.formation,
    message,
    setMessage,
    writeRecord: async (record) => (await saveRecord(def.table, record, props.identifiant, props.formation)).ok,
    existingRows: () => data?.allRows[def.table] ?? records,
    afterImport: async () => {
      await reload();
      props.onDataChanged?.();
    },
    shareSummary: (r) => sendSummary(r),
  });

  // ---- back key ------------------------------------------------------------------------
  // The dialogs register their own handlers on top of this one; an open form or sheet goes back
  // to the list before the shell navigates.
  useBackHandler(() => (view !== 'liste' ? (leaveView(), true) : false));
  const abandonState = useRef(dropNewDraft);
  abandonState.current = dropNewDraft;
  useEffect(() => {
    const onAbandon = () => abandonState.current();
    window.addEventListener(ABANDON_FORM_EVENT, onAbandon);
    return () => window.removeEventListener(ABANDON_FORM_EVENT, onAbandon);
  }, []);

  // ---- selection -----------------------------------------------------------------------
  const allSelected = displayed.length > 0 && visibleSelection.size === displayed.length;
  const toggleAll = () => dispatch({ type: 'select', ids: allSelected ? [] : displayed.map((r) => r.id) });
  const toggleOne = (id: string) => dispatch({ type: 'toggle', id });

  // ---- render --------------------------------------------------------------------------
  const contextTitle =
    view === 'fiche' ? `Fiche · ${def.objetCentral}` : `${editing ? 'Modifier' : 'Nouveau'} · ${def.objetCentral}`;

  return (
    <section class={`ws-root${phone ? ' ws-phone' : ''}`} data-testid={`module-${mid}`} data-vue={view}>
      <ViewChrome
        view={view}
        phone={phone}
        title={contextTitle}
        message={message}
        onLeave={leaveView}
        onCloseMessage={() => setMessage('')}
      />

      {view === 'liste' && (
        <ListView
          def={def}
          phone={phone}
          loading={loading && !data}
          total={records.length}
          displayed={displayed}
          recherche={recherche}
          filtre={filtre}
          tri={tri}
          selected={visibleSelection}
          allSelected={allSelected}
          canWrite={canWrite}
          canDelete={canDelete}
          devise={props.devise}
          onSearch={setRecherche}
          onFilter={setFiltre}
          onClearFilters={() => {
            setRecherche('');
            setFiltre(ALL_STATUSES);
          }}
          onSort={(c) => setTri((t) => nextSort(t, c))}
          onToggle={toggleOne}
          onToggleAll={toggleAll}
          onAdd={openNew}
          onOpen={openSheet}
          onEdit={openEdit}
          onActions={(r) => dispatch({ type: 'rowActions', record: r })}
          onDeleteSelection={askDeleteSelection}
          docs={docs}
        />
      )}

      {view === 'fiche' && sheet && (
        <RecordSheet
          def={def}
          record={sheet}
          devise={props.devise}
          canWrite={canWrite}
          canDelete={canDelete}
          onDelete={askDeleteSheet}
          onEdit={() => openEdit(sheet)}
          onSummary={() => void sendSummary()}
          extra={
            <GuestFlowActions
              def={def}
              record={sheet}
              canWrite={canWrite}
              identifiant={props.identifiant}
              formation={props.formation}
              devise={props.devise}
              onMessage={setMessage}
              onChanged={() => void reload().then(() => props.onDataChanged?.())}
              onTransform={(values, reservationId) => {
                requestOpen({ moduleId: 'module2', values, honore: reservationId });
                props.onOpenModule?.('module2');
              }}
            />
          }
          docs={docs}
          phone={phone}
        />
      )}

      {view === 'formulaire' && (
        <RecordForm
          def={def}
          values={values}
          errors={errors}
          devise={props.devise}
          paysCode={props.structure.paysCode}
          isNew={!editing}
          draftRestored={draftRestored}
          onClearDraft={clearDraft}
          formation={props.formation}
          canWrite={canWrite}
          busy={busy}
          refs={refs}
          onChange={changeField}
          onSubmit={() => void save()}
          onCancel={leaveView}
          onQuickCreate={(f) => dispatch({ type: 'quick', field: f })}
          onStartTraining={() => props.onStartTraining?.(mid)}
        />
      )}

      {guardOpen && (
        <GuardDialog busy={busy} onContinue={() => dispatch({ type: 'guard', open: false })} onAbandon={abandonView} onSave={() => void save()} />
      )}
      {overlap.clashes && (
        <OverlapDialog clashes={overlap.clashes} busy={busy} onEdit={overlap.close} onSaveAnyway={() => void save(true)} />
      )}
      {deletion && (
        <DeleteDialog label={deletion.label} busy={busy} onCancel={() => dispatch({ type: 'askDelete', deletion: null })} onConfirm={() => void confirmDelete()} />
      )}
      {quick && quickTarget && (
        <QuickCreate
          target={quickTarget}
          devise={props.devise}
          paysCode={props.structure.paysCode}
          canWrite={canWrite}
          identifiant={props.identifiant}
          formation={props.formation}
          existing={refs[quickTarget.table] ?? []}
          allRows={data?.allRows[quickTarget.table] ?? []}
          onClose={() => dispatch({ type: 'quick', field: null })}
          onCreated={(r, answer) => void quickCreated(r, answer)}
        />
      )}
      {actionsFor && (
        <RowActionSheet
          moduleId={mid}
          label={recordLabel(actionsFor)}
          canWrite={canWrite}
          canDelete={canDelete}
          onClose={() => dispatch({ type: 'rowActions', record: null })}
          onOpen={() => openSheet(actionsFor)}
          onEdit={() => openEdit(actionsFor)}
          onDelete={() => askDeleteRow(actionsFor)}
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
      {docs.overlay}
    </section>
  );
}
