// Table documents to PDF: render for viewing, or export through the file saver.
import { longLabel } from './orientation';
import { buildPageDescription } from './pageDescription';
import { renderPdf, savePdf } from './pdfWriter';
import { bytesToBase64 } from '../platform/fileSaver';
import type { TableDocument } from './tableDocument';

export interface PdfExportResult {
  ok: boolean;
  chemin: string;
  message: string;
}

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export async function renderTableDocument(doc: TableDocument): Promise<{ ok: boolean; base64: string }> {
  try {
    return { ok: true, base64: bytesToBase64(await renderPdf(buildPageDescription(doc))) };
  } catch {
    return { ok: false, base64: '' };
  }
}

/** Renders and saves; a rendering failure rejects (nothing is saved). */
export async function exportTableDocument(doc: TableDocument, fileName: string, openAfter = false): Promise<PdfExportResult> {
  const bytes = await renderPdf(buildPageDescription(doc));
  return savePdf(bytes, fileName, openAfter);
}

/** The module screen's message after exporting a sheet or a list. */
export async function exportWithStatus(doc: TableDocument, fileName: string, openAfter = false): Promise<PdfExportResult> {
  const label = longLabel(doc.orientation);
  try {
    const r = await exportTableDocument(doc, fileName, openAfter);
    const message = r.message ? `${r.message} (${label})` : r.ok ? `Export PDF terminé (${label}).` : "Échec de l'export PDF.";
    return { ...r, message };
  } catch (e) {
    return { ok: false, chemin: '', message: `Erreur export PDF : ${errorText(e)}` };
  }
}

/** The blank form's message: the saver's, or its own on a rendering failure. */
export async function exportBlankForm(doc: TableDocument, fileName: string): Promise<PdfExportResult> {
  const label = longLabel(doc.orientation);
  try {
    const r = await exportTableDocument(doc, fileName, false);
    const message = r.message ? `${r.message} (${label})` : r.ok ? `Fiche vierge PDF générée (${label}).` : 'Échec fiche vierge.';
    return { ...r, message };
  } catch {
    return { ok: false, chemin: '', message: 'Échec fiche vierge.' };
  }
}
