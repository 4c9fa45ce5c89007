// The declared content of a table-shaped A4 document: the one input of the PDF page description,
// the print document and the on-screen preview, so that the three renderings agree.
import type { Structure } from '../domain/identity';
import type { CellPresentation, Density, HAlign } from './presentation';
import type { Orientation } from './orientation';

export interface TableDocument {
  titre: string;
  reference?: string;
  dateDocument: string;
  structure: Structure;
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements?: HAlign[];
  alignementsEntetes?: CellPresentation[];
  alignementsCellules?: CellPresentation[][];
  /** Percentages such as "34%"; used only with one width per header. */
  largeursColonnes?: string[];
  densiteTableau?: Density;
  signable: boolean;
  orientation?: Orientation;
  /** Lines of text printed between the title and the table (a bill's guest, room and dates). */
  preambule?: string[];
  /** Lines of text printed under the table, before the signature (a summary, a remark). */
  notes?: string[];
  /** Columns holding amounts: never broken, as wide as their widest amount. */
  montants?: boolean[];
  /**
   * Text printed across every page (training documents: "FORMATION — DONNÉES FICTIVES"); such a
   * document carries no signature or stamp.
   */
  filigrane?: string;
}

// A formatted amount ("1 250 000 FCFA", "-500 F"): its spaces become non-breaking where it is
// drawn, so no line ever ends between two of its digit groups.
const AMOUNT_TEXT = /^-?\d{1,3}(?: \d{3})* [A-Za-z]{1,6}$/;

/** The cell's text as drawn: an amount kept on one line, anything else as it is. */
export function drawnCell(text: string): string {
  return AMOUNT_TEXT.test(text) ? text.replace(/ /g, '\u00A0') : text;
}

/** What every document printed from training records carries across each page. */
export const TRAINING_MARK = 'FORMATION — DONNÉES FICTIVES';

export type TableDocumentType = 'fiche' | 'liste' | 'vierge';

export const hasTotals = (d: TableDocument): boolean => !!d.ligneTotaux && d.ligneTotaux.length > 0;

export const documentNotes = (d: TableDocument): string[] => (d.notes ?? []).filter((n) => n.trim() !== '');

export const documentPreamble = (d: TableDocument): string[] => (d.preambule ?? []).filter((n) => n.trim() !== '');

/** "Fait à <city>, le <date>", the city as a blank line when none is set. */
export function signaturePlace(d: TableDocument): string {
  const city = String(d.structure.villeSignature ?? '').trim() || '________';
  return `Fait à ${city}, le ${d.dateDocument}`;
}

export function signatureFunction(s: Structure): string {
  return String(s.signataireFonction ?? '').trim() || 'Le Responsable';
}

export function signatureNameLine(s: Structure): string {
  return [s.signataireTitre, s.signataireNom].map((x) => String(x ?? '').trim()).filter((x) => x !== '').join(' ');
}

export function printedSignature(s: Structure): string | undefined {
  return s.apposerSignature && s.signatureDataUrl ? s.signatureDataUrl : undefined;
}

export function printedStamp(s: Structure): string | undefined {
  return s.apposerCachet && s.cachetDataUrl ? s.cachetDataUrl : undefined;
}

export function printedLogo(s: Structure): string | undefined {
  return s.afficherLogo && s.logoDataUrl ? s.logoDataUrl : undefined;
}
