// Printing a table document: its print document goes into an invisible frame whose print dialog
// opens; when that is impossible the application window's own dialog opens instead.
import { buildPrintDocument } from './printDocument';
import type { TableDocument } from './tableDocument';

export const PRINT_SENT = "Aperçu d'impression A4 envoyé vers l'imprimante.";
export const PRINT_WINDOW = "Fenêtre d'impression ouverte.";
const PRINT_DELAY_MS = 180;
const FRAME_LIFETIME_MS = 3000;

export interface PrintResult {
  ok: boolean;
  message: string;
}

function printWindow(): PrintResult {
  try {
    window.print();
  } catch {
    /* nothing more can be done: the message still says what was tried */
  }
  return { ok: true, message: PRINT_WINDOW };
}

export function printTableDocument(doc: TableDocument): PrintResult {
  let frame: HTMLIFrameElement | null = null;
  try {
    const html = buildPrintDocument(doc);
    frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.setAttribute('title', doc.titre);
    frame.tabIndex = -1;
    frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';
    frame.dataset.testid = 'cadre-impression';
    document.body.appendChild(frame);
    const target = frame.contentWindow;
    const fdoc = frame.contentDocument ?? target?.document;
    if (!target || !fdoc) {
      frame.remove();
      return printWindow();
    }
    fdoc.open();
    fdoc.write(html);
    fdoc.close();
    const placed = frame;
    window.setTimeout(() => {
      try {
        target.focus();
        target.print();
      } catch {
        printWindow();
      }
      window.setTimeout(() => placed.remove(), FRAME_LIFETIME_MS);
    }, PRINT_DELAY_MS);
    return { ok: true, message: PRINT_SENT };
  } catch {
    frame?.remove();
    return printWindow();
  }
}
