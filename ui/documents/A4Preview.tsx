// The A4 preview: a modal viewer drawing a table document as A4 sheets at true proportions, with
// zoom, page navigation, the orientation switch and the print / save / share / open actions.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useBackHandler } from '../platform/backHandlers';
import { footerLabel, longLabel, shortLabel, sizeText, type Orientation } from './orientation';
import { fittedZoom, pageCount, pageRows, sheetSize, zoomIn, zoomOut, zoomPercent, type ZoomMode } from './previewLogic';
import { cellStyle, printColumnWidths } from './printDocument';
import {
  documentNotes,
  documentPreamble,
  hasTotals,
  printedLogo,
  printedSignature,
  printedStamp,
  signatureFunction,
  signaturePlace,
  type TableDocument,
  type TableDocumentType,
} from './tableDocument';
import './documents.css';

export interface A4PreviewProps {
  document: TableDocument;
  typeDocument: TableDocumentType;
  /** Renders the document to a Base64 PDF (the share button uses it). */
  genererPdfBase64(): Promise<string>;
  nomFichierPdf: string;
  onChangerOrientation(o: Orientation): void;
  onImprimer(): Promise<void> | void;
  onTelechargerPdf(): Promise<void> | void;
  onOuvrirExterne(): Promise<void> | void;
  /** Shares a one-record document as its summary message instead of a PDF. */
  onPartager?(): Promise<void> | void;
  /** Saves a rendered PDF for sharing; resolves to the status text. */
  onPartagerPdf(base64: string, nomFichier: string): Promise<string>;
  onFermer(): void;
  statutOperation?: string;
}

function SheetPage(p: { doc: TableDocument; type: TableDocumentType; page: number; pages: number; o: Orientation }) {
  const { doc, o } = p;
  const s = doc.structure;
  const last = p.page === p.pages - 1;
  const { rows, first } = pageRows(doc.lignes, o, p.page);
  const density = doc.densiteTableau ?? 'normal';
  const col = (i: number) => doc.alignements?.[i];
  const logo = printedLogo(s);
  const sig = printedSignature(s);
  const stamp = printedStamp(s);
  const k = doc.entetes.length;
  // Amount columns never wrap (the sheet's CSS), so no line ends between two digit groups.
  const cls = (i: number) => (doc.montants?.[i] ? 'a4-m' : undefined);
  return (
    <>
      {doc.filigrane && (
        <div class="a4-watermark" aria-hidden="true" data-testid="apercu-filigrane">
          {doc.filigrane}
        </div>
      )}
      <div class="a4-band" />
      <header class="a4-head" data-testid="doc-a4-header-3col">
        <div class="a4-org">
          <div class="a4-org-name">{s.nomOrganisme}</div>
          {(s.niveaux ?? []).filter((n) => String(n).trim() !== '').map((n, i) => (
            <div key={i} class="a4-org-level">{n}</div>
          ))}
        </div>
        <div class="a4-logo">{logo && <img src={logo} alt="Logo entreprise" />}</div>
        <div class="a4-meta">
          {[s.mentionsDroite, doc.reference ? `Réf. : ${doc.reference}` : '', `Date : ${doc.dateDocument}`, `Format : ${footerLabel(o)}`]
            .filter((x) => String(x ?? '').trim() !== '')
            .map((x, i) => (
              <div key={i}>{x}</div>
            ))}
        </div>
      </header>
      <h2 class="a4-title">{doc.titre}</h2>
      <p class="a4-subtitle">{`Format ${longLabel(o)} (${sizeText(o)})${k > 0 ? ` · ${k} colonnes` : ''}`}</p>
      {p.page === 0 &&
        documentPreamble(doc).map((n, i) => (
          <p key={i} class="a4-note" data-testid="apercu-preambule">
            {n}
          </p>
        ))}
      {k > 0 && (
        <table class={`a4-table${p.type === 'fiche' ? ' a4-fiche' : ''}`}>
          <colgroup>
            {printColumnWidths(doc).map((w, i) => (
              <col key={i} style={{ width: w }} />
            ))}
          </colgroup>
          <thead>
            <tr>
              {doc.entetes.map((h, i) => (
                <th key={i} style={cellStyle(doc.alignementsEntetes?.[i], col(i), density)}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row, r) => (
              <tr key={first + r}>
                {doc.entetes.map((_, i) => (
                  <td key={i} class={cls(i)} style={cellStyle(doc.alignementsCellules?.[first + r]?.[i], col(i), density)}>{row[i] ?? ''}</td>
                ))}
              </tr>
            ))}
          </tbody>
          {last && hasTotals(doc) && (
            <tfoot>
              <tr data-testid="apercu-ligne-totaux">
                {doc.entetes.map((_, i) => (
                  <td key={i} class={cls(i)} style={{ textAlign: col(i) ?? (i === 0 ? 'left' : 'right') }}>{doc.ligneTotaux?.[i] ?? ''}</td>
                ))}
              </tr>
            </tfoot>
          )}
        </table>
      )}
      {last &&
        documentNotes(doc).map((n, i) => (
          <p key={i} class="a4-note" data-testid="apercu-note">
            {n}
          </p>
        ))}
      {last && doc.signable && !doc.filigrane && (
        <div class="a4-sign" data-testid="apercu-signature">
          <div class="a4-sign-place">{signaturePlace(doc)}</div>
          <div class="a4-sign-function">{signatureFunction(s)}</div>
          {sig || stamp ? (
            <>
              <div class="a4-sign-images">
                {sig && <img class="a4-sig" src={sig} alt="Signature" />}
                {stamp && <img class="a4-stamp" src={stamp} alt="Cachet" />}
              </div>
              <div class="a4-sign-imported">Signature importée</div>
            </>
          ) : (
            <div class="a4-sign-space">Signature et cachet</div>
          )}
          {String(s.signataireNom ?? '').trim() !== '' && (
            <div class="a4-sign-name">{[s.signataireTitre, s.signataireNom].map((x) => String(x ?? '').trim()).filter(Boolean).join(' ')}</div>
          )}
        </div>
      )}
      <div class="a4-spacer" />
      <footer class="a4-footer">
        <span>{s.nomOrganisme}</span>
        <strong>{`${footerLabel(o)} · Page ${p.page + 1} / ${p.pages}`}</strong>
      </footer>
    </>
  );
}

/** Zoom (fitted to the width, the page, or chosen), the page shown and the sheet's frame at that zoom. */
function useSheetFit(doc: TableDocument, o: Orientation, pages: number, full: boolean) {
  const [zoom, setZoom] = useState(1);
  const [mode, setMode] = useState<ZoomMode>('width');
  const [page, setPage] = useState(0);
  const [frame, setFrame] = useState({ w: sheetSize(o).width, h: sheetSize(o).minHeight });
  const stageRef = useRef<HTMLDivElement>(null);
  const sheetRef = useRef<HTMLDivElement>(null);
  const current = Math.min(page, pages - 1);

  // A new orientation or title starts again from the first page, fitted to the width.
  useEffect(() => {
    setPage(0);
    setMode('width');
  }, [o, doc.titre]);

  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  const measure = useCallback(() => {
    const stage = stageRef.current;
    const sheet = sheetRef.current;
    if (!stage || !sheet) return;
    const size = sheetSize(o);
    const h = Math.max(size.minHeight, sheet.scrollHeight);
    const z = fittedZoom({ mode, current: zoomRef.current, stageWidth: stage.clientWidth, stageHeight: stage.clientHeight, sheetWidth: size.width, sheetHeight: h });
    if (z !== zoomRef.current) setZoom(z);
    setFrame((f) => (f.w === size.width && f.h === h ? f : { w: size.width, h }));
  }, [o, mode]);

  useLayoutEffect(() => {
    const id = requestAnimationFrame(measure);
    return () => cancelAnimationFrame(id);
  }, [measure, zoom, current, doc.lignes.length, full]);

  useEffect(() => {
    const stage = stageRef.current;
    const onResize = () => measure();
    window.addEventListener('resize', onResize);
    const ro = typeof ResizeObserver !== 'undefined' && stage ? new ResizeObserver(onResize) : null;
    if (ro && stage) ro.observe(stage);
    return () => {
      window.removeEventListener('resize', onResize);
      ro?.disconnect();
    };
  }, [measure]);

  return {
    zoom,
    mode,
    setMode,
    /** A zoom chosen by hand: no more fitting. */
    manual: (z: number) => {
      setMode('manual');
      setZoom(z);
    },
    current,
    setPage,
    frame,
    stageRef,
    sheetRef,
  };
}

type SheetFit = ReturnType<typeof useSheetFit>;

/** Escape closes the viewer and goes no further; the back key does the same. */
function useCloseKeys(onClose: () => void): void {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      close.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  useBackHandler(() => (close.current(), true));
}

/** Orientation, zoom, full screen and page navigation. */
function ViewBar(p: { o: Orientation; fit: SheetFit; pages: number; full: boolean; onFull(): void; onOrientation(o: Orientation): void }) {
  const { o, fit, pages, full } = p;
  const { zoom, mode, current } = fit;
  return (
    <div class="a4-bar a4-zoom-bar orvela-no-print" data-testid="barre-doc-zoom">
      <div class="a4-group" role="radiogroup" aria-label="Orientation A4">
        {(['portrait', 'landscape'] as const).map((x) => (
          <button
            key={x}
            type="button"
            role="radio"
            aria-checked={o === x}
            class={`nv-btn nv-small${o === x ? ' nv-primary' : ''}`}
            data-testid={`orientation-apercu-${x}`}
            onClick={() => p.onOrientation(x)}
          >
            {shortLabel(x)}
          </button>
        ))}
      </div>
      <div class="a4-group">
        <button type="button" class="nv-btn nv-small" data-testid="doc-zoom-moins" aria-label="Zoom arrière" onClick={() => fit.manual(zoomOut(zoom))}>
          −
        </button>
        <span class="a4-pct" data-testid="doc-zoom-pct">{zoomPercent(zoom)}</span>
        <button type="button" class="nv-btn nv-small" data-testid="doc-zoom-plus" aria-label="Zoom avant" onClick={() => fit.manual(zoomIn(zoom))}>
          +
        </button>
        <button type="button" class={`nv-btn nv-small${mode === 'width' ? ' nv-primary' : ''}`} data-testid="doc-zoom-fit" title="Ajuster à la largeur" aria-pressed={mode === 'width'} onClick={() => fit.setMode('width')}>
          Largeur
        </button>
        <button type="button" class={`nv-btn nv-small${mode === 'page' ? ' nv-primary' : ''}`} data-testid="doc-zoom-page" title="Ajuster à la page entière" aria-pressed={mode === 'page'} onClick={() => fit.setMode('page')}>
          Page
        </button>
        <button type="button" class="nv-btn nv-small" data-testid="doc-plein-ecran" onClick={p.onFull}>
          {full ? 'Réduire' : 'Plein écran'}
        </button>
      </div>
      <div class="a4-group">
        <button type="button" class="nv-btn nv-small" data-testid="doc-page-prec" disabled={current === 0} onClick={() => fit.setPage(current - 1)}>
          Préc.
        </button>
        <span class="a4-pct" data-testid="doc-page-ind">{`Page ${current + 1} / ${pages}`}</span>
        <button type="button" class="nv-btn nv-small" data-testid="doc-page-suiv" disabled={current >= pages - 1} onClick={() => fit.setPage(current + 1)}>
          Suiv.
        </button>
      </div>
    </div>
  );
}

/** The status line and print / save / share / open. */
function ActionBar(p: { o: Orientation; shown: string; preview: A4PreviewProps; withStatus(text: string, action: () => Promise<void> | void): Promise<void>; onShare(): Promise<void> }) {
  const { o, preview } = p;
  return (
    <div class="a4-bar a4-bottom orvela-no-print" data-testid="barre-doc-inferieure">
      {p.shown && (
        <span class="a4-status" role="status" aria-live="polite" data-testid="apercu-statut">
          {p.shown}
        </span>
      )}
      <button type="button" class="nv-btn" data-testid="apercu-imprimer" onClick={() => void p.withStatus(`Ouverture de la boîte d'impression A4 ${shortLabel(o)}…`, preview.onImprimer)}>
        Imprimer
      </button>
      <button type="button" class="nv-btn nv-primary" data-testid="apercu-telecharger-pdf" onClick={() => void p.withStatus(`Enregistrement du PDF A4 ${shortLabel(o)}…`, preview.onTelechargerPdf)}>
        Enregistrer PDF
      </button>
      <button type="button" class="nv-btn" data-testid="apercu-partager" onClick={() => void p.onShare()}>
        Partager
      </button>
      <button type="button" class="nv-btn" data-testid="apercu-ouvrir-externe" title="Ouvrir dans une application PDF externe (facultatif)" onClick={() => void preview.onOuvrirExterne()}>
        Externe
      </button>
    </div>
  );
}

export function A4Preview(p: A4PreviewProps) {
  const doc = p.document;
  const o: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const pages = pageCount(doc.lignes.length, o);
  const [full, setFull] = useState(false);
  const [status, setStatus] = useState('');
  const fit = useSheetFit(doc, o, pages, full);
  const { zoom, frame, current } = fit;
  useCloseKeys(p.onFermer);

  const withStatus = async (text: string, action: () => Promise<void> | void) => {
    setStatus(text);
    try {
      await action();
    } finally {
      setStatus('');
    }
  };

  const share = async () => {
    if (p.onPartager) {
      await p.onPartager();
      return;
    }
    setStatus('Préparation du partage PDF…');
    try {
      setStatus(await p.onPartagerPdf(await p.genererPdfBase64(), p.nomFichierPdf));
    } catch {
      setStatus('Partage PDF impossible.');
    }
  };

  const size = sheetSize(o);
  return (
    <div class="a4-layer" data-testid="visualiseur-a4-interne" data-pdf-source="a4-proportionnel" role="dialog" aria-modal="true" aria-label={`Visualiseur PDF A4 : ${doc.titre}`}>
      <div class={`a4-box${full ? ' a4-full' : ''}`}>
        <div class="a4-bar orvela-no-print" data-testid="barre-doc-superieure">
          <button type="button" class="nv-btn nv-small" data-testid="doc-btn-retour" aria-label="Retour à l'écran précédent" onClick={p.onFermer}>
            Retour
          </button>
          <span class="a4-bar-title" title={doc.titre}>{doc.titre}</span>
          <button type="button" class="nv-btn nv-small" data-testid="fermer-apercu" aria-label="Fermer le visualiseur documentaire" onClick={p.onFermer}>
            Fermer
          </button>
        </div>
        <ViewBar o={o} fit={fit} pages={pages} full={full} onFull={() => setFull((f) => !f)} onOrientation={p.onChangerOrientation} />
        {/* Focusable so that the pages scroll from the keyboard too. */}
        <div class="a4-stage" ref={fit.stageRef} tabIndex={0} role="region" aria-label="Pages A4 du document">
          <div class="a4-frame" style={{ width: `${Math.ceil(frame.w * zoom)}px`, height: `${Math.ceil(frame.h * zoom)}px` }}>
            <div
              ref={fit.sheetRef}
              class={`a4-sheet a4-${o}`}
              data-testid="apercu-feuille-a4"
              data-orientation={o}
              style={{ width: `${size.width}px`, minHeight: `${size.minHeight}px`, transform: `scale(${zoom})` }}
            >
              <SheetPage doc={doc} type={p.typeDocument} page={current} pages={pages} o={o} />
            </div>
          </div>
        </div>
        <ActionBar o={o} shown={status || p.statutOperation || ''} preview={p} withStatus={withStatus} onShare={share} />
      </div>
    </div>
  );
}
