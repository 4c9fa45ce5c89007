// The printable close of a cash day: the day's lines per payment method through the list-document
// builder (so amounts, alignments and the A4 layout are those of every other list), the day's
// total, then the cash expected from the float, the cash counted and each method's count. Before
// confirmation the same document serves as a counting sheet and says it is provisional. Pure: the
// caller passes today's date.
import type { FieldDefinition, ModuleDefinition, ModuleRecord } from '../domain/types';
import type { Structure } from '../domain/identity';
import { formatMontant } from '../domain/amounts';
import { toNumber } from '../domain/records';
import { buildListDocument } from '../documents/builders';
import { defaultTablePrefs } from '../documents/presentation';
import type { Orientation } from '../documents/orientation';
import type { TableDocument } from '../documents/tableDocument';
import { CASH_MODE, type CashClose, type CloseFigures } from './cashClose';
import { countsOf } from './cashCloseActions';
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
  /** The other methods counted on the screen, for a close not yet confirmed. */
  comptes?: Readonly<Record<string, number>>;
  structure: Structure;
  dateDocument: string;
  orientation?: Orientation;
  /** A close of training movements: marked as training like every other training document. */
  training?: boolean;
}

const asRecord = (l: CashLine): ModuleRecord => ({ id: l.mode, mode: l.mode, entrees: l.entrees, sorties: l.sorties, net: l.net }) as unknown as ModuleRecord;

const sens = (ecart: number): string => (ecart < 0 ? ' (manquant)' : ecart > 0 ? ' (excédent)' : '');

function ecartText(ecart: number, devise: string): string {
  return `Écart espèces : ${formatMontant(ecart, devise)}${sens(ecart)}`;
}

export function closeReference(jour: string): string {
  const [d, m, y] = jour.split('/');
  return `CLOTURE-${y}${m}${d}`;
}

export const closeFileName = (jour: string): string => `${closeReference(jour)}.pdf`;

/**
 * The sheet adds up: the lines and the total are the day's movements as they are now, and the
 * cash expected is shown as float + cash in − cash out of those same movements. A close confirmed
 * on other figures (a manager changed the day since) says so, with what was expected then.
 */
export function buildCashCloseDocument(input: CashCloseDocumentInput): TableDocument {
  const devise = input.structure.devise || 'FCFA';
  const { figures, cloture } = input;
  const money = (n: number) => formatMontant(n, devise);
  const ctx = { structure: { ...input.structure, devise }, dateDocument: input.dateDocument, orientation: input.orientation ?? 'portrait', training: input.training === true };
  const doc = buildListDocument(CLOSE_LIST, figures.lignes.map(asRecord), `Clôture de caisse du ${input.jour}`, ctx, defaultTablePrefs());
  const t = figures.total;
  const ligneTotaux = [`TOTAL (${figures.mouvements.length} mouvement(s))`, money(t.entrees), money(t.sorties), money(t.net)];
  const notes: string[] = [];
  if (figures.lignes.length === 0) notes.push('Aucun mouvement de caisse ce jour.');
  const attendues = figures.especesAttendues;
  notes.push(`Espèces attendues : ${money(attendues)}`);
  notes.push(`Fond de caisse ${money(figures.fond)} + entrées espèces ${money(figures.especesEntrees)} − sorties espèces ${money(figures.especesSorties)}`);
  if (cloture && cloture.especesAttendues !== attendues) {
    notes.push(`Caisse modifiée après clôture : espèces attendues à la clôture ${money(cloture.especesAttendues)}, maintenant ${money(attendues)}.`);
  }
  const comptees = cloture ? cloture.especesComptees : input.especesComptees;
  if (comptees !== undefined) {
    notes.push(`Espèces comptées : ${money(comptees)}`);
    notes.push(ecartText(comptees - attendues, devise));
  }
  const others = cloture
    ? (cloture.comptages ?? []).filter((c) => c.mode !== CASH_MODE)
    : countsOf(figures, input.comptes ?? {}).filter((c) => c.mode !== CASH_MODE);
  for (const c of others) notes.push(`${c.mode} : attendu ${money(c.attendu)}, compté ${money(c.compte)}, écart ${money(c.ecart)}${sens(c.ecart)}`);
  if (figures.aPart.length > 0) {
    const sum = figures.aPart.reduce((s, r) => s + toNumber(r.montant_mvt), 0);
    notes.push(`Hors totaux, en attente ou à vérifier : ${figures.aPart.length} mouvement(s), ${money(sum)}`);
  }
  if (cloture) notes.push(`Clôture confirmée le ${new Date(cloture.le).toLocaleString('fr-FR')} par ${cloture.par}.`);
  else notes.push(PROVISIONAL_NOTE);
  return { ...doc, reference: closeReference(input.jour), ligneTotaux, notes };
}
