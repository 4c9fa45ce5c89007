// The print document: a self-contained HTML page built as text from a table document, handed to
// the web view's print dialog. Every text from the document or the organisation is escaped;
// image data URLs go in unchanged.
import { contentWidths } from './columnWidths';
import { footerLabel, pageGeometry, type Orientation } from './orientation';
import { cssPadding, DENSITY_PADDING, isDensity, type CellPresentation, type HAlign } from './presentation';
import {
  documentNotes,
  documentPreamble,
  drawnCell,
  hasTotals,
  printedLogo,
  printedSignature,
  printedStamp,
  signatureFunction,
  signatureNameLine,
  signaturePlace,
  type TableDocument,
} from './tableDocument';

/** "&", "<", ">" and the double quote; the apostrophe stays. */
export function escapeHtml(text: unknown): string {
  return String(text ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

/** An image source must be a data URL of an image; anything else is left out. */
const imageSrc = (url: string): string => (/^data:image\//i.test(url) ? url.replace(/"/g, '%22') : '');

/** A CSS string: nothing in it can end the string or the style element. */
export function cssString(text: unknown): string {
  const t = String(text ?? '').replace(/[\r\n]+/g, ' ');
  return `"${t.replace(/\\/g, '\\5C ').replace(/"/g, '\\22 ').replace(/</g, '\\3C ').replace(/>/g, '\\3E ')}"`;
}

/**
 * The page footer of every printed page, drawn by the print engine in the page's bottom margin:
 * the organisation on the left, "A4 Portrait · Page 2 / 3" on the right (page counters).
 */
export function pageFooterRules(d: TableDocument): string {
  const box = 'font-family:Inter,Arial,sans-serif;font-size:10.5px;color:#5A6070;';
  return [
    `@bottom-left{content:${cssString(d.structure.nomOrganisme)};${box}}`,
    `@bottom-right{content:${cssString(`${footerLabel(d.orientation)} · Page `)} counter(page) " / " counter(pages);${box}font-weight:700;}`,
  ].join('');
}

export function printStyleSheet(d: TableDocument): string {
  const g = pageGeometry(d.orientation);
  const f = g.orientation === 'landscape' ? 11 : 12;
  return [
    `@page{size:A4 ${g.orientation};margin:${g.margeCssMm}mm;${pageFooterRules(d)}}`,
    'body{font-family:Inter,Arial,sans-serif;color:#111318;background:#fff;margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact;}',
    '.hdr{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;align-items:center;padding-bottom:12px;border-bottom:2px solid #1D3F91;margin-bottom:16px}',
    '.org{font-weight:800;color:#1D3F91;font-size:15px}',
    '.lvl{font-weight:500;color:#475569;font-size:11.5px}',
    '.meta{text-align:right;font-size:11.5px;color:#334155;white-space:pre-line}',
    'h1{text-align:center;font-size:16px;text-transform:uppercase;margin:0 0 14px}',
    // Fixed layout over the columns' widths (colgroup): every column keeps room for its content.
    `table{width:100%;border-collapse:collapse;border:1pt solid #64748B;font-size:${f}px;table-layout:fixed}`,
    'thead{display:table-header-group;}',
    'tr{page-break-inside:avoid;break-inside:avoid;}',
    // "anywhere": a long unbroken word (a mobile money reference) wraps inside its cell instead of
    // widening the table off the page; amounts never break.
    'thead th{background:#1D3F91;color:#fff;padding:6px 7px;border:0.75pt solid #93A8D8;overflow-wrap:anywhere;word-break:normal}',
    'tbody td{padding:6px 7px;border:0.75pt solid #94A3B8;overflow-wrap:anywhere;word-break:normal}',
    'td.m{white-space:nowrap;overflow-wrap:normal}',
    'tbody tr:nth-child(even) td{background:#F8FAFC}',
    'tr.tot td{background:#E4E7EC}',
    '.note{margin:6px 0 0;font-size:12px}',
    '.sign{margin-top:24px;margin-left:auto;width:270px;text-align:center;font-size:12px;page-break-inside:avoid;break-inside:avoid}',
    '.wm{position:fixed;top:46%;left:0;right:0;text-align:center;font-size:34px;font-weight:800;color:rgba(29,63,145,0.13);white-space:nowrap;pointer-events:none;z-index:10}',
  ].join('\n');
}

const PT_PER_MM = 72 / 25.4;
const PT_PER_PX = 0.75;
/** The print font (Inter, Arial, or DejaVu Sans where neither is installed) runs wider than the PDF's Roboto. */
const PRINT_FONT_MARGIN = 1.25;

/**
 * Each column's share of the printed table, in percent: the document's own widths when it has
 * one per header, otherwise widths from the content as for the PDF, at the print's font size.
 */
export function printColumnWidths(d: TableDocument): string[] {
  const k = d.entetes.length;
  if (d.largeursColonnes && d.largeursColonnes.length === k) return [...d.largeursColonnes];
  const o: Orientation = d.orientation === 'landscape' ? 'landscape' : 'portrait';
  const g = pageGeometry(o);
  const fontPx = o === 'landscape' ? 11 : 12;
  const density = isDensity(d.densiteTableau) ? d.densiteTableau : 'normal';
  const padPx = Number(DENSITY_PADDING[density].css.split(' ')[1]?.replace('px', '')) || 12;
  const tableWidth = g.largeurPt - 2 * g.margeCssMm * PT_PER_MM;
  const available = tableWidth - k * 2 * padPx * PT_PER_PX - (k + 1);
  // A column's width holds its padding and a grid line besides its content.
  const columns = contentWidths({ doc: d, available, fontSize: fontPx * PT_PER_PX * PRINT_FONT_MARGIN }).map((w) => w + 2 * padPx * PT_PER_PX + 1);
  const total = columns.reduce((a, b) => a + b, 0) || 1;
  return columns.map((w) => `${((100 * w) / total).toFixed(2)}%`);
}

/** Inline style of a header or body cell: its presentation over the column alignment and density. */
export function cellStyle(p: Partial<CellPresentation> | undefined, column: HAlign | undefined, density: unknown): string {
  const pad = p?.pad ? cssPadding(p.pad) : cssPadding(density);
  return `text-align:${p?.h ?? column ?? 'left'};vertical-align:${p?.v ?? 'middle'};padding:${pad}`;
}

function signatureBlock(d: TableDocument): string {
  const s = d.structure;
  const sig = printedSignature(s);
  const stamp = printedStamp(s);
  const parts = [`<div>${escapeHtml(signaturePlace(d))}</div>`, `<div style="font-weight:700;margin-top:4px">${escapeHtml(signatureFunction(s))}</div>`];
  if (sig || stamp) {
    const imgs = [
      sig ? `<img src="${imageSrc(sig)}" alt="Signature" style="max-height:66px;max-width:130px;object-fit:contain">` : '',
      stamp ? `<img src="${imageSrc(stamp)}" alt="Cachet" style="max-height:76px;max-width:76px;object-fit:contain">` : '',
    ].join('');
    parts.push(`<div style="display:flex;align-items:center;justify-content:center;gap:12px;margin:8px 0">${imgs}</div>`);
    parts.push('<div style="font-size:10px;color:#64748B;font-style:italic">Signature importée</div>');
  } else {
    parts.push('<div style="margin:26px 0 34px;color:#64748B;font-size:11px">Signature et cachet</div>');
  }
  const name = signatureNameLine(s);
  if (name) parts.push(`<div style="font-weight:800;color:#1D3F91;margin-top:6px">${escapeHtml(name)}</div>`);
  return `<div class="sign">${parts.join('')}</div>`;
}

export function buildPrintDocument(d: TableDocument): string {
  const s = d.structure;
  const density = d.densiteTableau ?? 'normal';
  const col = (i: number) => d.alignements?.[i];
  const cls = (i: number) => (d.montants?.[i] ? ' class="m"' : '');
  const levels = (s.niveaux ?? []).filter((n) => String(n ?? '').trim() !== '').map((n) => `<div class="lvl">${escapeHtml(n)}</div>`).join('');
  const logo = printedLogo(s);
  const meta = [escapeHtml(s.mentionsDroite), d.reference ? `Réf. : ${escapeHtml(d.reference)}` : '', `Date : ${escapeHtml(d.dateDocument)}`]
    .filter((x) => x !== '')
    .join('\n');
  const head = d.entetes.map((h, i) => `<th style="${cellStyle(d.alignementsEntetes?.[i], col(i), density)}">${escapeHtml(h)}</th>`).join('');
  const rows = d.lignes
    .map((row, r) => `<tr>${d.entetes.map((_, i) => `<td${cls(i)} style="${cellStyle(d.alignementsCellules?.[r]?.[i], col(i), density)}">${escapeHtml(drawnCell(row[i] ?? ''))}</td>`).join('')}</tr>`)
    .join('');
  const totals = hasTotals(d)
    ? `<tr class="tot">${d.entetes.map((_, i) => `<td${cls(i)} style="${cellStyle({ v: 'middle' }, col(i), density)}"><strong>${escapeHtml(drawnCell(d.ligneTotaux?.[i] ?? ''))}</strong></td>`).join('')}</tr>`
    : '';
  return [
    '<!DOCTYPE html>',
    '<html lang="fr"><head><meta charset="utf-8">',
    `<title>${escapeHtml(d.titre)}</title>`,
    `<style>${printStyleSheet(d)}</style>`,
    '</head><body>',
    '<div style="height:5px;background:linear-gradient(90deg,#1D3F91 0%,#1D3F91 74%,#E8A808 74%,#E8A808 100%);margin-bottom:10px"></div>',
    d.filigrane ? `<div class="wm" aria-hidden="true">${escapeHtml(d.filigrane)}</div>` : '',
    `<div class="hdr"><div><div class="org">${escapeHtml(s.nomOrganisme)}</div>${levels}</div><div style="text-align:center">${
      logo ? `<img src="${imageSrc(logo)}" alt="Logo" style="max-height:54px;max-width:110px;object-fit:contain">` : ''
    }</div><div class="meta">${meta}</div></div>`,
    `<h1>${escapeHtml(d.titre)}</h1>`,
    documentPreamble(d).map((n) => `<p class="note">${escapeHtml(n)}</p>`).join(''),
    // The totals row sits in a body of its own so that the zebra rule never colours it.
    `<table><colgroup>${printColumnWidths(d).map((w) => `<col style="width:${w}">`).join('')}</colgroup><thead><tr>${head}</tr></thead><tbody>${rows}</tbody>${totals ? `<tbody>${totals}</tbody>` : ''}</table>`,
    documentNotes(d).map((n) => `<p class="note">${escapeHtml(n)}</p>`).join(''),
    d.signable && !d.filigrane ? signatureBlock(d) : '',
    '</body></html>',
  ].join('\n');
}
