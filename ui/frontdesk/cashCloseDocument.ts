// The printable close of a cash day: the day's lines per payment method through the list-document
// builder (so amounts, alignments and the A4 layout are those of every other list), the day's
// total, then the cash counted against the cash expected. Before confirmation the same document
// serves as a counting sheet and says it is provisional. Pure: the caller passes today's date.
import type { FieldDefinition, ModuleDefinition, ModuleRecord } from '../domain/types';
import type { Structure } from '../domain/identity';
import { formatMontant } from '../domain/amounts';
import { buildListDocument } from '../documents/builders';
import { defaultTablePrefs } from '../documents/presentation';
import type { Orientation } from '../documents/orientation';
import type { TableDocument } from '../documents/tableDocument';
import type { CashClose, CloseFigures } from './cashClose';
import type { CashLine } from './today';

const CLOSE_FIELDS: readonly FieldDefinition[] = [
  { cle: 'mode', libelle: 'Mode paiement', type: 'texte' },
  { cle: 'entrees', libelle: 'Entrées', type: 'montant' },
  { cle: 'sorties', libelle: 'Sorties', type: 'montant' },
  { cle: 'net', libelle: 'Net', type: 'montant' },
];

// The shape the list builder reads: one "record" per payment method.
const CLOSE_LIST: ModuleDefinition = {
  id: 'cloture_caisse',
  nom: 'Clôture de caisse',
  nomCourt: 'Clôture',
  icone: '',
  table: 'cloture_caisse',
  objetCentral: 'Clôture de caisse',
  champs: CLOSE_FIELDS,
  colonnes: CLOSE_FIELDS.map((f) => f.cle),
  triDefaut: { colonne: 'mode', sens: 'asc' },
  indicateurs: [],
  documents: [],
  exemples: [],
};

export const PROVISIONAL_NOTE = 'Document provisoire : la clôture de ce jour n’est pas encore confirmée.';

export interface CashCloseDocumentInput {
  jour: string;
  figures: CloseFigures;
  /** The confirmed close of that day, when there is one. */
  cloture?: CashClose;
  /** Cash counted typed on the screen, for a close not yet confirmed. */
  especesComptees?: number;
  structure: Structure;
  dateDocument: string;
  orientation?: Orientation;
}

const asRecord = (l: CashLine): ModuleRecord => ({ id: l.mode, mode: l.mode, entrees: l.entrees, sorties: l.sorties, net: l.net }) as unknown as ModuleRecord;

function ecartText(ecart: number, devise: string): string {
  const sens = ecart < 0 ? ' (manquant)' : ecart > 0 ? ' (excédent)' : '';
  return `Écart espèces : ${formatMontant(ecart, devise)}${sens}`;
}

export function closeReference(jour: string): string {
  const [d, m, y] = jour.split('/');
  return `CLOTURE-${y}${m}${d}`;
}

export const closeFileName = (jour: string): string => `${closeReference(jour)}.pdf`;

export function buildCashCloseDocument(input: CashCloseDocumentInput): TableDocument {
  const devise = input.structure.devise || 'FCFA';
  const { figures, cloture } = input;
  const ctx = { structure: { ...input.structure, devise }, dateDocument: input.dateDocument, orientation: input.orientation ?? 'portrait' };
  const doc = buildListDocument(CLOSE_LIST, figures.lignes.map(asRecord), `Clôture de caisse du ${input.jour}`, ctx, defaultTablePrefs());
  const t = figures.total;
  const ligneTotaux = [`TOTAL (${figures.mouvements.length} mouvement(s))`, formatMontant(t.entrees, devise), formatMontant(t.sorties, devise), formatMontant(t.net, devise)];
  const notes: string[] = [];
  if (figures.lignes.length === 0) notes.push('Aucun mouvement de caisse ce jour.');
  // A confirmed close prints what was confirmed; the screen's figures may have moved since.
  const attendues = cloture ? cloture.especesAttendues : figures.especesAttendues;
  notes.push(`Espèces attendues : ${formatMontant(attendues, devise)}`);
  const comptees = cloture ? cloture.especesComptees : input.especesComptees;
  if (comptees !== undefined) {
    notes.push(`Espèces comptées : ${formatMontant(comptees, devise)}`);
    notes.push(ecartText(comptees - attendues, devise));
  }
  if (cloture) notes.push(`Clôture confirmée le ${new Date(cloture.le).toLocaleString('fr-FR')} par ${cloture.par}.`);
  else notes.push(PROVISIONAL_NOTE);
  return { ...doc, reference: closeReference(input.jour), ligneTotaux, notes };
}
