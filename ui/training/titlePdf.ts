// A certificate or diploma as a declarative page description for the PDF writer: band, three-part
// header, double rule, title, learner, statement, summary table, the place and signatory, and the
// footer. A title printed from training results is marked "FORMATION — DONNÉES FICTIVES" across
// its page and carries no signature or stamp. Pure; every length is in PDF points on an A4
// portrait page (523 usable between the margins).
import { TRAINING_MARK } from '../documents/tableDocument';
import { ISSUER } from './issuer';
import { titleTexts, type TitleRequest } from './titles';

export type PdfNode = { [key: string]: unknown };

/** The issuer's logo as a data URL. */
export interface TitleImages {
  logo: string;
}

export interface TitlePage {
  pageSize: 'A4';
  pageOrientation: 'portrait';
  pageMargins: [number, number, number, number];
  defaultStyle: { font: 'Roboto'; fontSize: number; color: string };
  info: { title: string; author: string };
  content: PdfNode[];
  footer: (currentPage: number, pageCount: number) => PdfNode;
  watermark: PdfNode;
}

const BLUE = '#1D3F91';
const GOLD = '#E8A808';
const INK = '#111318';
const SLATE = '#334155';
const GREY = '#475569';
const MUTED = '#5A6070';
const USABLE_WIDTH = 523;

const GRID = {
  hLineWidth: () => 0.75,
  vLineWidth: () => 0.75,
  hLineColor: () => '#94A3B8',
  vLineColor: () => '#94A3B8',
  paddingLeft: () => 8,
  paddingRight: () => 8,
  paddingTop: () => 6,
  paddingBottom: () => 6,
};

function header(t: TitleRequest, logo: string): PdfNode {
  return {
    columns: [
      {
        width: '*',
        stack: [
          { text: ISSUER.nom, bold: true, fontSize: 16, color: BLUE },
          { text: ISSUER.slogan, italics: true, fontSize: 8.5, color: GREY },
          { text: `WhatsApp officiel : ${ISSUER.whatsapp}`, fontSize: 8.5, color: SLATE, margin: [0, 3, 0, 0] },
        ],
      },
      { width: 130, image: logo, fit: [120, 60], alignment: 'center' },
      {
        width: '*',
        alignment: 'right',
        stack: [
          { text: `Réf. : ${t.reference}`, bold: true, fontSize: 9 },
          { text: `Réussite : ${t.dateReussite}`, fontSize: 8.5, color: SLATE },
          { text: `Délivré le : ${t.dateDelivrance}`, fontSize: 8.5, color: SLATE },
        ],
      },
    ],
    margin: [0, 0, 0, 14],
  };
}

function signatureBlock(t: TitleRequest): PdfNode {
  return {
    unbreakable: true,
    columns: [
      { width: '*', text: '' },
      {
        width: 270,
        alignment: 'center',
        stack: [
          { text: `Fait à ${ISSUER.ville}, le ${t.dateDelivrance}`, fontSize: 9, color: GREY, margin: [0, 0, 0, 4] },
          { text: `POUR ${ISSUER.nom}`, bold: true, fontSize: 8.5, color: BLUE },
          { text: ISSUER.signataireTitre, bold: true, fontSize: 12, color: INK, margin: [0, 2, 0, 8] },
          { text: 'Titre de formation, sans signature ni cachet', italics: true, fontSize: 8.5, color: MUTED, margin: [0, 6, 0, 12] },
          { canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: GOLD }], margin: [0, 0, 0, 6] },
          { text: ISSUER.signataireNom, bold: true, fontSize: 11.5, color: BLUE },
        ],
      },
    ],
  };
}

export function titlePage(t: TitleRequest, images: TitleImages): TitlePage {
  const texts = titleTexts(t);
  return {
    pageSize: 'A4',
    pageOrientation: 'portrait',
    pageMargins: [36, 32, 36, 40],
    defaultStyle: { font: 'Roboto', fontSize: 10, color: INK },
    info: { title: texts.nomFichier, author: ISSUER.nom },
    // Level, so that a reader of the text finds it as one line.
    watermark: { text: TRAINING_MARK, color: BLUE, opacity: 0.12, bold: true, angle: 0 },
    content: [
      {
        canvas: [
          { type: 'rect', x: 0, y: 0, w: 390, h: 8, color: BLUE },
          { type: 'rect', x: 390, y: 0, w: USABLE_WIDTH - 390, h: 8, color: GOLD },
        ],
        margin: [0, 0, 0, 16],
      },
      header(t, images.logo),
      {
        canvas: [
          { type: 'line', x1: 0, y1: 0, x2: USABLE_WIDTH, y2: 0, lineWidth: 1.8, lineColor: BLUE },
          { type: 'line', x1: 0, y1: 3, x2: USABLE_WIDTH, y2: 3, lineWidth: 0.9, lineColor: GOLD },
        ],
        margin: [0, 0, 0, 26],
      },
      { text: texts.titre, alignment: 'center', bold: true, fontSize: 17, color: BLUE, margin: [0, 0, 0, 14] },
      { text: 'Décerné à', alignment: 'center', fontSize: 11, color: MUTED, margin: [0, 0, 0, 6] },
      { text: t.apprenant, alignment: 'center', bold: true, fontSize: 20, color: INK, margin: [0, 0, 0, 18] },
      { text: texts.declarationPdf, alignment: 'center', fontSize: 11.5, lineHeight: 1.5, margin: [24, 0, 24, 24] },
      {
        table: {
          widths: ['*', '*'],
          body: texts.lignes.map(([label, value]) => [{ text: label, bold: true, fillColor: '#F8FAFC' }, { text: value }]),
        },
        layout: GRID,
        margin: [24, 0, 24, 28],
      },
      signatureBlock(t),
    ],
    footer: (currentPage, pageCount) => ({
      columns: [
        { text: `${ISSUER.nom} — ${ISSUER.slogan} · ${ISSUER.whatsapp}` },
        { text: `Réf. ${t.reference} · Page ${currentPage} / ${pageCount}`, alignment: 'right' },
      ],
      margin: [36, 8, 36, 14],
      fontSize: 7.5,
      color: MUTED,
    }),
  };
}
