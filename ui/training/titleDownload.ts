// "Télécharger en PDF officiel": the title's page description rendered by the PDF writer (loaded
// on first use) and saved through the file saver, not opened afterwards.
import { renderPdf, savePdf } from '../documents/pdfWriter';
import { bytesToBase64 } from '../platform/fileSaver';
import { ISSUER } from './issuer';
import { titlePage, type TitleImages } from './titlePdf';
import { titleTexts, type TitleRequest } from './titles';

let images: Promise<TitleImages> | null = null;

async function asDataUrl(path: string): Promise<string> {
  const reply = await fetch(path);
  if (!reply.ok) throw new Error(`Image du titre introuvable : ${path}`);
  return `data:image/png;base64,${bytesToBase64(new Uint8Array(await reply.arrayBuffer()))}`;
}

/** The issuer's logo, read once from the application's own files. */
function issuerImages(): Promise<TitleImages> {
  if (!images) {
    images = asDataUrl(ISSUER.logo).then((logo) => ({ logo }));
    images.catch(() => {
      images = null;
    });
  }
  return images;
}

/** Builds and saves the PDF; resolves to the file saver's message (a failure's message too). */
export async function downloadTitle(request: TitleRequest): Promise<string> {
  const bytes = await renderPdf(titlePage(request, await issuerImages()));
  const saved = await savePdf(bytes, titleTexts(request).nomFichier, false);
  return saved.message;
}
