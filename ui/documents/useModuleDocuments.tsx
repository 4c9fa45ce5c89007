// The document side of a module screen: orientations and presentation preferences of this visit,
// the alignment editor, the A4 preview, PDF exports, printing and CSV. The workspace hands in its
// records and its message area; everything about documents stays here.
import { useMemo, useState } from 'preact/hooks';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import type { Structure } from '../domain/identity';
import { todayText } from '../domain/records';
import { saveFile, textToBase64 } from '../platform/fileSaver';
import { useBackHandler } from '../platform/backHandlers';
import { blankFormFileName, buildBlankForm, buildListDocument, buildRecordSheet, pdfFileName, sharedPdfFileName } from './builders';
import { csvExportText, csvFileName, CSV_MIME, CSV_READER_REFUSED, CSV_UNREADABLE } from './csv';
import type { ImportContext, PreparedImport } from './csvImport';
import { MSG_IMPORT_BUSY } from '../store/source';
import { longLabel, preferredOrientation, storeOrientation, type Orientation } from './orientation';
import {
  customisationCount,
  HEADER_ROW,
  readTablePrefs,
  resetTablePrefs,
  resolveCell,
  setCellOverride,
  setColumnOverride,
  setGlobalDensity,
  storeTablePrefs,
  type CellOverride,
  type CellPresentation,
  type Density,
  type TablePrefs,
} from './presentation';
import type { AlignScope, AlignTarget } from './AlignmentToolbar';
import type { TableDocument, TableDocumentType } from './tableDocument';
import { lazyView } from '../platform/lazyView';

// The preview's code is loaded when a preview is first opened, not with the workspace; the
// import's reading, checks and preview when a file is first chosen.
const A4Preview = lazyView(() => import('./A4Preview').then((m) => m.A4Preview));
const ImportPreview = lazyView(() => import('./ImportPreview').then((m) => m.ImportPreview), { quiet: true });
const csvImport = () => import('./csvImport');
// The page description and the PDF writer come with the first PDF.
const pdfExport = () => import('./pdfExport');

export interface ModuleDocumentsInput {
  def: ModuleDefinition;
  structure: Structure;
  devise: string;
  canWrite: boolean;
  identifiant: string;
  training: boolean;
  /** The module screen's current message, shown in the preview's status line. */
  message: string;
  setMessage(text: string): void;
  /** Every row of the module table (generated references never repeat theirs). */
  existingRows(): readonly ModuleRecord[];
  /** Called once imported rows are written (they reach the list through the record feed). */
  afterImport(): Promise<void>;
  /** The record summary message (a one-record preview shares it). */
  shareSummary(record: ModuleRecord): Promise<void> | void;
}

interface PreviewRequest {
  titre: string;
  records: readonly ModuleRecord[];
  type: 'fiche' | 'liste';
}

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** The document state of this visit of the module screen; a switch of training mode is a new visit. */
function useDocumentState(mid: string, training: boolean) {
  const [listOrientation, setListOrientation] = useState<Orientation>(() => preferredOrientation('liste'));
  const [ficheOrientation, setFicheOrientation] = useState<Orientation>(() => preferredOrientation('fiche'));
  const [listChanged, setListChanged] = useState(false);
  const [prefs, setPrefs] = useState<TablePrefs>(() => readTablePrefs(mid));
  const [alignOn, setAlignOn] = useState(false);
  const [target, setTarget] = useState<AlignTarget | null>(null);
  const [scope, setScope] = useState<AlignScope>('cellule');
  const [preview, setPreview] = useState<PreviewRequest | null>(null);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [visit, setVisit] = useState(training);
  const [importing, setImporting] = useState<{ prepared: PreparedImport; busy: boolean } | null>(null);

  if (visit !== training) {
    setVisit(training);
    setListOrientation(preferredOrientation('liste'));
    setFicheOrientation(preferredOrientation('fiche'));
    setListChanged(false);
    setPrefs(readTablePrefs(mid));
    setTarget(null);
  }

  useBackHandler(() => (setToolsOpen(false), true), toolsOpen);

  return {
    listOrientation,
    ficheOrientation,
    listChanged,
    prefs,
    setPrefs,
    alignOn,
    setAlignOn,
    target,
    setTarget,
    scope,
    setScope,
    preview,
    setPreview,
    toolsOpen,
    setToolsOpen,
    importing,
    setImporting,
    changeListOrientation: (o: Orientation) => {
      storeOrientation('liste', o);
      setListOrientation(o);
      setListChanged(true);
    },
    changeFicheOrientation: (o: Orientation) => {
      storeOrientation('fiche', o);
      setFicheOrientation(o);
    },
  };
}

type DocumentState = ReturnType<typeof useDocumentState>;

/** The alignment editor of the list: which cell or column it targets and what it applies there. */
function alignmentEditor(def: ModuleDefinition, st: DocumentState) {
  const mid = def.id;
  const { prefs, target, scope } = st;
  const fieldType = (key: string) => def.champs.find((f) => f.cle === key)?.type;
  const columnLabel = (key: string) => def.champs.find((f) => f.cle === key)?.libelle ?? key;
  const store = (next: TablePrefs) => st.setPrefs(storeTablePrefs(mid, next));

  const targetCell = (rowId: string, columnKey: string, rowNumber: number) => {
    if (rowId === HEADER_ROW) {
      st.setTarget({ rowId, columnKey, label: `En-tête · ${columnLabel(columnKey)}` });
      st.setScope('colonne');
    } else {
      st.setTarget({ rowId, columnKey, label: `Ligne ${rowNumber} · ${columnLabel(columnKey)}` });
      st.setScope('cellule');
    }
  };

  const toggleAlign = (firstRow: ModuleRecord | undefined) => {
    st.setToolsOpen(false);
    const on = !st.alignOn;
    st.setAlignOn(on);
    if (on && !target && firstRow) targetCell(String(firstRow.id), def.colonnes[0], 1);
  };

  const apply = (partial: CellOverride) => {
    if (!target) return;
    store(
      scope === 'colonne'
        ? setColumnOverride(prefs, target.columnKey, partial)
        : setCellOverride(prefs, target.rowId, target.columnKey, partial),
    );
  };

  const active: CellPresentation = target
    ? resolveCell(prefs, target.rowId, target.columnKey, fieldType(target.columnKey))
    : { h: 'left', v: 'middle', pad: prefs.densiteGlobale };

  return {
    on: st.alignOn,
    prefs,
    target,
    scope,
    active,
    count: customisationCount(prefs),
    toggle: toggleAlign,
    targetCell,
    /** Double click with the editor off: open it on that cell. */
    openOn: (rowId: string, columnKey: string, rowNumber: number) => {
      st.setAlignOn(true);
      targetCell(rowId, columnKey, rowNumber);
    },
    setScope: st.setScope,
    onH: (h: CellPresentation['h']) => apply({ h }),
    onV: (v: CellPresentation['v']) => apply({ v }),
    onPad: (pad: Density) => (target ? apply({ pad }) : store(setGlobalDensity(prefs, pad))),
    onReset: () => st.setPrefs(resetTablePrefs(mid)),
  };
}

// One import at a time on this device: a second file waits until the first is written or dropped.
let importOpen = false;

/** CSV export of the given records, and import of a chosen file: read, previewed, then confirmed. */
function csvActions(input: ModuleDocumentsInput, st: DocumentState) {
  const { def } = input;
  const exportCsv = async (records: readonly ModuleRecord[]) => {
    st.setToolsOpen(false);
    const r = await saveFile(csvFileName(def.id), CSV_MIME, textToBase64(csvExportText(def, records)), false);
    input.setMessage(r.ok ? `${records.length} ligne(s) CSV exportée(s). ${r.message}` : r.message);
  };

  const context = (): ImportContext => ({ def, user: input.identifiant, training: input.training, existing: input.existingRows() });

  const importCsv = async (file: File | undefined) => {
    st.setToolsOpen(false);
    if (!file) return;
    if (!input.canWrite) {
      input.setMessage(CSV_READER_REFUSED);
      return;
    }
    if (importOpen) {
      input.setMessage(MSG_IMPORT_BUSY);
      return;
    }
    importOpen = true;
    try {
      const [{ prepareCsvImport }] = await Promise.all([csvImport(), ImportPreview.preload()]);
      const r = await prepareCsvImport(new Uint8Array(await file.arrayBuffer()), context());
      if (!r.ok) {
        importOpen = false;
        input.setMessage(r.message);
        return;
      }
      st.setImporting({ prepared: r.prepared, busy: false });
    } catch {
      importOpen = false;
      input.setMessage(CSV_UNREADABLE);
    }
  };

  const closeImport = () => {
    importOpen = false;
    st.setImporting(null);
  };

  const confirmImport = async (partiel: boolean) => {
    const current = st.importing;
    if (!current || current.busy) return;
    st.setImporting({ ...current, busy: true });
    let text: string;
    let written = 0;
    try {
      const { confirmCsvImport } = await csvImport();
      const r = await confirmCsvImport(current.prepared, context(), partiel);
      text = r.message;
      written = r.written;
    } catch {
      text = CSV_UNREADABLE;
    }
    closeImport();
    if (written > 0) await input.afterImport();
    input.setMessage(text);
  };
  return { exportCsv, importCsv, closeImport, confirmImport };
}

/** PDF export (saved, or opened after) and printing of a document, each reported on the message line. */
function pdfAndPrint(mid: string, setMessage: (text: string) => void) {
  return {
    exportDoc: async (doc: TableDocument, openAfter = false) => {
      try {
        const { exportWithStatus } = await pdfExport();
        const r = await exportWithStatus(doc, pdfFileName(mid, doc.orientation ?? 'portrait'), openAfter);
        setMessage(r.message);
      } catch (e) {
        setMessage(`Erreur export PDF : ${errorText(e)}`);
      }
    },
    // The print document's builder is loaded on the first print, not with the first screen.
    print: async (doc: TableDocument) => {
      const label = longLabel(doc.orientation);
      try {
        const { printTableDocument } = await import('./printFlow');
        const r = printTableDocument(doc);
        setMessage(!r.ok ? 'Impression impossible.' : r.message ? `${r.message} (${label})` : `Impression prête (${label}).`);
      } catch (e) {
        setMessage(`Erreur impression : ${errorText(e)}`);
      }
    },
  };
}

export function useModuleDocuments(input: ModuleDocumentsInput) {
  const { def } = input;
  const mid = def.id;
  const st = useDocumentState(mid, input.training);
  const { preview, setPreview, listOrientation, ficheOrientation, prefs } = st;

  const structure = useMemo(() => ({ ...input.structure, devise: input.devise || input.structure.devise }), [input.structure, input.devise]);
  const ctx = (orientation: Orientation) => ({ structure, dateDocument: todayText(), orientation, training: input.training });

  const listDoc = (records: readonly ModuleRecord[], titre: string, o = listOrientation): TableDocument =>
    buildListDocument(def, records, titre, ctx(o), prefs);
  const sheetDoc = (r: ModuleRecord, o = ficheOrientation): TableDocument => buildRecordSheet(def, r, def.objetCentral, ctx(o));

  const previewDoc = useMemo(() => {
    if (!preview) return null;
    return preview.type === 'liste' ? listDoc(preview.records, preview.titre) : sheetDoc(preview.records[0]);
  }, [preview, prefs, listOrientation, ficheOrientation, structure, input.training]);

  const { exportDoc, print } = pdfAndPrint(mid, input.setMessage);

  const blankForm = async () => {
    st.setToolsOpen(false);
    const o = st.listChanged ? listOrientation : preferredOrientation('vierge');
    try {
      const { exportBlankForm } = await pdfExport();
      const r = await exportBlankForm(buildBlankForm(def, ctx(o)), blankFormFileName(mid, o));
      input.setMessage(r.message);
    } catch {
      input.setMessage('Échec fiche vierge.');
    }
  };

  const csv = csvActions(input, st);
  const importOverlay = st.importing ? (
    <ImportPreview moduleNom={def.nom} prepared={st.importing.prepared} busy={st.importing.busy} onConfirm={(partiel) => void csv.confirmImport(partiel)} onCancel={csv.closeImport} />
  ) : null;

  const previewType: TableDocumentType = preview?.type ?? 'liste';
  const previewOverlay =
    preview && previewDoc ? (
      <A4Preview
        document={previewDoc}
        typeDocument={previewType}
        nomFichierPdf={sharedPdfFileName(mid, previewDoc.orientation ?? 'portrait')}
        genererPdfBase64={async () => {
          const { renderTableDocument } = await pdfExport();
          const r = await renderTableDocument(previewDoc);
          if (!r.ok) throw new Error('rendu');
          return r.base64;
        }}
        onChangerOrientation={(o) => (preview.type === 'liste' ? st.changeListOrientation(o) : st.changeFicheOrientation(o))}
        onImprimer={() => print(previewDoc)}
        onTelechargerPdf={() => exportDoc(previewDoc, false)}
        onOuvrirExterne={() => exportDoc(previewDoc, true)}
        onPartager={preview.records.length === 1 ? () => input.shareSummary(preview.records[0]) : undefined}
        onPartagerPdf={async (base64, name) => {
          const r = await saveFile(name, 'application/pdf', base64, false);
          return r.ok ? `Fichier prêt à partager : ${r.chemin}` : r.message;
        }}
        onFermer={() => setPreview(null)}
        statutOperation={input.message}
      />
    ) : null;

  return {
    listOrientation,
    ficheOrientation,
    changeListOrientation: st.changeListOrientation,
    changeFicheOrientation: st.changeFicheOrientation,
    align: alignmentEditor(def, st),
    toolsOpen: st.toolsOpen,
    setToolsOpen: st.setToolsOpen,
    previewOpen: preview !== null,
    closePreview: () => setPreview(null),
    overlay: (
      <>
        {previewOverlay}
        {importOverlay}
      </>
    ),
    openListPreview: (records: readonly ModuleRecord[]) => {
      st.setToolsOpen(false);
      if (records.length > 0) setPreview({ type: 'liste', titre: `État — ${def.nom}`, records: [...records] });
    },
    openSheetPreview: (r: ModuleRecord) => setPreview({ type: 'fiche', titre: def.objetCentral, records: [r] }),
    exportSelection: (records: readonly ModuleRecord[]) => (records.length > 0 ? exportDoc(listDoc(records, `${def.nom} — Sélection`)) : undefined),
    exportSheet: (r: ModuleRecord) => exportDoc(sheetDoc(r)),
    printSheet: (r: ModuleRecord) => print(sheetDoc(r)),
    blankForm,
    exportCsv: csv.exportCsv,
    importCsv: csv.importCsv,
  };
}

export type ModuleDocuments = ReturnType<typeof useModuleDocuments>;
