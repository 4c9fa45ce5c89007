// A table document as a declarative page description for the PDF writer: band, three-part
// header, double rule, upper-case title, table with repeated header row, signature block and a
// page footer. Pure; every length is in PDF points.
import { contentWidths } from './columnWidths';
import { footerLabel, pageGeometry, type Orientation } from './orientation';
import { DENSITY_PADDING, isDensity, type CellPresentation, type Density, type HAlign } from './presentation';
import {
  documentNotes,
  documentPreamble,
  hasTotals,
  printedLogo,
  printedSignature,
  drawnCell,
  printedStamp,
  signatureFunction,
  signatureNameLine,
  signaturePlace,
  type TableDocument,
} from './tableDocument';

/** One block of the flow, as the writer reads it. */
export type PdfNode = { [key: string]: unknown };

export interface TableNodeInfo {
  table: { body: unknown[][]; widths: unknown[] };
}

export interface TableLayout {
  hLineWidth(i: number, node: TableNodeInfo): number;
  vLineWidth(i: number, node: TableNodeInfo): number;
  hLineColor(i: number, node: TableNodeInfo): string;
  vLineColor(i: number, node: TableNodeInfo): string;
  paddingLeft(): number;
  paddingRight(): number;
  paddingTop(): number;
  paddingBottom(): number;
}

export interface PageDescription {
  pageSize: 'A4';
  pageOrientation: Orientation;
  pageMargins: [number, number, number, number];
  defaultStyle: { font: 'Roboto'; fontSize: number; color: string };
  info: { title: string };
  content: PdfNode[];
  footer: (currentPage: number, pageCount: number) => PdfNode;
  /** Text across every page (training documents). */
  watermark?: PdfNode;
}

export const COLOURS = {
  primary: '#1D3F91',
  gold: '#E8A808',
  text: '#111318',
  headerBlock: '#334155',
  signatureLine: '#475569',
  muted: '#5A6070',
  muted2: '#64748B',
  outerGrid: '#64748B',
  innerGrid: '#94A3B8',
  zebra: '#F8FAFC',
  totals: '#E4E7EC',
  headerText: '#FFFFFF',
} as const;

/** Cell font size from the orientation and the number of columns. */
export function cellFontSize(o: Orientation, columns: number): number {
  const k = Math.max(1, columns);
  if (o === 'landscape') return k >= 8 ? 8 : 8.5;
  return k >= 6 ? 8.2 : 9;
}

/** Cell padding: horizontal narrower by half a point in portrait (never under 3.5). */
export function cellPadding(o: Orientation, density: Density): { h: number; v: number } {
  const d = DENSITY_PADDING[density];
  return { h: o === 'landscape' ? d.pdfH : Math.max(3.5, d.pdfH - 0.5), v: d.pdfV };
}

/** Vertical alignment rendered as extra margins above / below the text (left, top, right, bottom). */
export function verticalMargins(p: Pick<CellPresentation, 'v' | 'pad'> | undefined): [number, number, number, number] {
  if (!p) return [0, 0, 0, 0];
  const c = p.pad === 'compact' ? 1.5 : p.pad === 'confort' ? 4 : 2.5;
  if (p.v === 'top') return [0, 0, 0, 2 * c];
  if (p.v === 'bottom') return [0, 2 * c, 0, 0];
  if (p.pad === 'confort') return [0, c, 0, c];
  return [0, 0, 0, 0];
}

/** The cell with its vertical-alignment margins, when it has any (a thousand-row list has many cells). */
function withMargins(cell: PdfNode, p: Pick<CellPresentation, 'v' | 'pad'> | undefined): PdfNode {
  const m = verticalMargins(p);
  if (m.some((x) => x !== 0)) cell.margin = m;
  return cell;
}

/** Grid lines: outer and header lines 0.9, inner 0.65; outer frame darker than the rest. */
export function gridLayout(o: Orientation, density: Density): TableLayout {
  const pad = cellPadding(o, density);
  return {
    hLineWidth: (i, node) => (i === 0 || i === 1 || i === node.table.body.length ? 0.9 : 0.65),
    vLineWidth: (i, node) => (i === 0 || i === node.table.widths.length ? 0.9 : 0.65),
    hLineColor: (i, node) => (i === 0 || i === node.table.body.length ? COLOURS.outerGrid : COLOURS.innerGrid),
    vLineColor: (i, node) => (i === 0 || i === node.table.widths.length ? COLOURS.outerGrid : COLOURS.innerGrid),
    paddingLeft: () => pad.h,
    paddingRight: () => pad.h,
    paddingTop: () => pad.v,
    paddingBottom: () => pad.v,
  };
}

function band(u: number): PdfNode {
  const blue = Math.round(0.74 * u);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: blue, h: 5, color: COLOURS.primary },
      { type: 'rect', x: blue, y: 0, w: u - blue, h: 5, color: COLOURS.gold },
    ],
    margin: [0, 0, 0, 10],
  };
}

const nonEmpty = (xs: readonly unknown[]): string[] => xs.map((x) => String(x ?? '').trim()).filter((x) => x !== '');

function header(d: TableDocument): PdfNode {
  const s = d.structure;
  const logo = printedLogo(s);
  const right = nonEmpty([s.mentionsDroite, d.reference ? `Réf. : ${d.reference}` : '', `Date : ${d.dateDocument}`]);
  return {
    columns: [
      { width: '*', text: nonEmpty([s.nomOrganisme, ...(s.niveaux ?? [])]).join('\n'), fontSize: 9.5, bold: true, color: COLOURS.primary, alignment: 'left' },
      logo ? { width: 108, image: logo, fit: [96, 54], alignment: 'center' } : { width: 108, text: '' },
      { width: '*', text: right.join('\n'), fontSize: 8.5, color: COLOURS.headerBlock, alignment: 'right' },
    ],
    columnGap: 10,
    margin: [0, 0, 0, 10],
  };
}

function doubleRule(u: number): PdfNode {
  return {
    canvas: [
      { type: 'line', x1: 0, y1: 0, x2: u, y2: 0, lineWidth: 1.5, lineColor: COLOURS.primary },
      { type: 'line', x1: 0, y1: 3, x2: u, y2: 3, lineWidth: 0.8, lineColor: COLOURS.gold },
    ],
    margin: [0, 0, 0, 14],
  };
}

/** Grid lines are at most this thick: the widths leave room for every one of them. */
const GRID_LINE = 0.9;

/** Declared widths when the document has one per header, otherwise widths from the cells' content. */
export function columnWidths(d: TableDocument, o: Orientation): (string | number)[] {
  const k = d.entetes.length;
  if (d.largeursColonnes && d.largeursColonnes.length === k) return [...d.largeursColonnes];
  const density: Density = isDensity(d.densiteTableau) ? d.densiteTableau : 'normal';
  const pad = cellPadding(o, density).h;
  const available = pageGeometry(o).largeurUtilePt - k * 2 * pad - (k + 1) * GRID_LINE;
  return contentWidths({ doc: d, available, fontSize: cellFontSize(o, k) }).map((w) => Math.floor(w * 100) / 100);
}

function table(d: TableDocument, o: Orientation): PdfNode {
  const density: Density = isDensity(d.densiteTableau) ? d.densiteTableau : 'normal';
  const colAlign = (i: number): HAlign | undefined => d.alignements?.[i];
  const head = d.entetes.map((t, i) => {
    const p = d.alignementsEntetes?.[i];
    return withMargins({ text: t, bold: true, color: COLOURS.headerText, fillColor: COLOURS.primary, alignment: p?.h ?? colAlign(i) ?? 'left' }, p);
  });
  const body = d.lignes.map((row, r) =>
    d.entetes.map((_, i) => {
      const p = d.alignementsCellules?.[r]?.[i];
      const cell = withMargins({ text: drawnCell(row[i] ?? ''), alignment: p?.h ?? colAlign(i) ?? 'left' }, p);
      if (r % 2 === 1) cell.fillColor = COLOURS.zebra;
      return cell;
    }),
  );
  const rows: PdfNode[][] = [head, ...body];
  if (hasTotals(d)) {
    rows.push(
      d.entetes.map((_, i) => ({ text: drawnCell(d.ligneTotaux?.[i] ?? ''), bold: true, fillColor: COLOURS.totals, alignment: colAlign(i) ?? 'left' })),
    );
  }
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: columnWidths(d, o), body: rows },
    layout: gridLayout(o, density),
    fontSize: cellFontSize(o, d.entetes.length),
  };
}

function signature(d: TableDocument): PdfNode {
  const s = d.structure;
  const sig = printedSignature(s);
  const stamp = printedStamp(s);
  const stack: PdfNode[] = [
    { text: signaturePlace(d), fontSize: 8.5, color: COLOURS.signatureLine, margin: [0, 0, 0, 5] },
    { text: signatureFunction(s), bold: true, fontSize: 10, margin: [0, 0, 0, 8] },
  ];
  if (sig || stamp) {
    const images: PdfNode[] = [];
    if (sig) images.push({ width: '*', image: sig, fit: [105, 64], alignment: 'center' });
    if (stamp) images.push({ width: '*', image: stamp, fit: [72, 72], alignment: 'center' });
    stack.push({ columns: images, columnGap: 8, margin: [0, 2, 0, 6] });
    stack.push({ text: 'Signature importée', fontSize: 7, italics: true, color: COLOURS.muted2, margin: [0, 0, 0, 4] });
  } else {
    stack.push({ text: 'Signature et cachet', fontSize: 8, color: COLOURS.muted, margin: [0, 18, 0, 32] });
  }
  const name = signatureNameLine(s);
  if (name) stack.push({ text: name, bold: true, fontSize: 10, color: COLOURS.primary });
  return {
    unbreakable: true,
    margin: [0, 22, 0, 0],
    columns: [
      { width: '*', text: '' },
      { width: 240, stack, alignment: 'center' },
    ],
  };
}

export function pageFooterText(o: Orientation, page: number, count: number): string {
  return `${footerLabel(o)} · Page ${page} sur ${count}`;
}

/**
 * The training mark across the middle of the page, sized to its width, light enough to read the
 * table through it. Level rather than diagonal: a text reader (a search, a screen reader, a
 * checker) reads it as one line.
 */
export function watermarkNode(text: string): PdfNode {
  return { text, color: COLOURS.primary, opacity: 0.12, bold: true, angle: 0 };
}

export function buildPageDescription(d: TableDocument): PageDescription {
  const o: Orientation = d.orientation === 'landscape' ? 'landscape' : 'portrait';
  const g = pageGeometry(o);
  const u = g.largeurUtilePt;
  const content: PdfNode[] = [
    band(u),
    header(d),
    doubleRule(u),
    { text: d.titre.toUpperCase(), fontSize: 13.5, bold: true, color: COLOURS.text, alignment: 'center', margin: [0, 0, 0, 12] },
  ];
  const preamble = documentPreamble(d);
  if (preamble.length > 0) content.push({ stack: preamble.map((text) => ({ text })), margin: [0, 0, 0, 10] });
  content.push(table(d, o));
  const notes = documentNotes(d);
  if (notes.length > 0) content.push({ stack: notes.map((text) => ({ text })), margin: [0, 10, 0, 0] });
  if (d.signable && !d.filigrane) content.push(signature(d));
  return {
    ...(d.filigrane ? { watermark: watermarkNode(d.filigrane) } : {}),
    pageSize: 'A4',
    pageOrientation: o,
    pageMargins: [g.margePt, g.margePt, g.margePt, 42],
    defaultStyle: { font: 'Roboto', fontSize: g.taillePolicePt, color: COLOURS.text },
    info: { title: d.titre },
    content,
    footer: (page, count) => ({
      margin: [28, 8, 28, 16],
      fontSize: 7.5,
      color: COLOURS.muted,
      columns: [
        { width: '*', text: '' },
        { width: '*', text: pageFooterText(o, page, count), alignment: 'right' },
      ],
    }),
  };
}
