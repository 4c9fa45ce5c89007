// The PDF writer: renders a declarative page description (pdfmake's document definition) to PDF
// bytes. pdfmake and its four Roboto faces are a separate chunk, loaded on the first document and
// kept for the rest of the run. Reusable by any document of the application (lists, sheets,
// blank forms, certificates).
import { bytesToBase64, saveFile, type FileSaveResult } from '../platform/fileSaver';
import { FALLBACK_FACES, FALLBACK_FAMILY, loadFallbackFiles, withFallbackRuns } from './fallbackFont';

/** A pdfmake document definition: page size, margins, content blocks, footer function… */
export type PdfDefinition = { [key: string]: unknown };

interface PdfMakeInstance {
  createPdf(definition: PdfDefinition): { getBuffer(): Promise<Uint8Array> };
  addVirtualFileSystem(vfs: Record<string, string>): void;
  setFonts(fonts: Record<string, Record<string, string>>): void;
  setUrlAccessPolicy(policy: (url: string) => boolean): void;
}

/** The four faces every document is set in; bold is the Medium weight. */
export const ROBOTO_FACES = {
  normal: 'Roboto-Regular.ttf',
  bold: 'Roboto-Medium.ttf',
  italics: 'Roboto-Italic.ttf',
  bolditalics: 'Roboto-MediumItalic.ttf',
} as const;

let writer: Promise<PdfMakeInstance> | null = null;
let fallback: Promise<void> | null = null;

function unwrap<T>(mod: unknown): T {
  const m = mod as { default?: unknown };
  return (m && typeof m === 'object' && 'default' in m && m.default ? m.default : mod) as T;
}

/** Loads pdfmake and its fonts once; a failed load is retried at the next document. */
export function loadPdfWriter(): Promise<PdfMakeInstance> {
  if (!writer) {
    writer = (async () => {
      const [pdfMakeModule, vfsModule] = await Promise.all([import('pdfmake/build/pdfmake.js'), import('pdfmake/build/vfs_fonts.js')]);
      const pdfMake = unwrap<PdfMakeInstance>(pdfMakeModule);
      const vfs = unwrap<Record<string, string>>(vfsModule);
      pdfMake.addVirtualFileSystem(vfs);
      pdfMake.setFonts({ Roboto: { ...ROBOTO_FACES } });
      // Images are data URLs; nothing in a document is ever fetched from the network.
      pdfMake.setUrlAccessPolicy(() => false);
      return pdfMake;
    })();
    writer.catch(() => {
      writer = null;
    });
  }
  return writer;
}

const WEBP = /^data:image\/webp[;,]/i;

/** A WebP data URL redrawn as PNG in a canvas (the PDF embeds only PNG and JPEG). */
export async function webpToPng(dataUrl: string): Promise<string> {
  const img = new Image();
  img.src = dataUrl;
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth || 1;
  canvas.height = img.naturalHeight || 1;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Conversion de l’image WebP impossible.');
  ctx.drawImage(img, 0, 0);
  return canvas.toDataURL('image/png');
}

/** A copy of the definition whose WebP images are PNG; functions (footers, layouts) are kept. */
export async function withEmbeddableImages<T>(node: T, convert: (url: string) => Promise<string> = webpToPng): Promise<T> {
  const cache = new Map<string, Promise<string>>();
  const walk = async (v: unknown): Promise<unknown> => {
    if (Array.isArray(v)) return Promise.all(v.map(walk));
    if (!v || typeof v !== 'object') return v;
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v as Record<string, unknown>)) {
      if (k === 'image' && typeof x === 'string' && WEBP.test(x)) {
        if (!cache.has(x)) cache.set(x, convert(x));
        out[k] = await cache.get(x);
      } else out[k] = await walk(x);
    }
    return out;
  };
  return (await walk(node)) as T;
}

/** Adds the fallback face (see fallbackFont.ts) to the writer once; a failed load is retried next time. */
function addFallbackFont(pdfMake: PdfMakeInstance): Promise<void> {
  if (!fallback) {
    fallback = loadFallbackFiles().then((files) => {
      pdfMake.addVirtualFileSystem(files);
      pdfMake.setFonts({ Roboto: { ...ROBOTO_FACES }, [FALLBACK_FAMILY]: { ...FALLBACK_FACES } });
    });
    fallback.catch(() => {
      fallback = null;
    });
  }
  return fallback;
}

/** Renders a page description to the bytes of a PDF file. Rejects on any rendering failure. */
export async function renderPdf(definition: PdfDefinition | object): Promise<Uint8Array> {
  const pdfMake = await loadPdfWriter();
  const runs = withFallbackRuns(definition as PdfDefinition);
  if (runs.used) await addFallbackFont(pdfMake);
  const ready = await withEmbeddableImages(runs.definition);
  const bytes = await pdfMake.createPdf(ready).getBuffer();
  return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

export async function renderPdfBase64(definition: PdfDefinition | object): Promise<string> {
  return bytesToBase64(await renderPdf(definition));
}

export const withPdfExtension = (name: string): string => (/\.pdf$/i.test(name) ? name : `${name}.pdf`);

/** Saves PDF bytes through the file saver (Documents folder on the desktop, a download elsewhere). */
export function savePdf(bytes: Uint8Array, fileName: string, openAfter = false): Promise<FileSaveResult> {
  return saveFile(withPdfExtension(fileName), 'application/pdf', bytesToBase64(bytes), openAfter);
}
