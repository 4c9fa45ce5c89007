// The guest's bill as a table document (so its PDF, print and A4 preview are those of every other
// document): the hotel's letterhead from the settings, the guest, the room and the dates above the
// lines, the total, the payments by method, the balance and the amount in words under them. A bill
// paid in full is a receipt ("Reçu"). Pure: the caller passes the folio's figures and the date.
import { formatMontant } from '../domain/amounts';
import { amountInWords } from '../domain/amountInWords';
import type { Structure } from '../domain/identity';
import { TRAINING_MARK, type TableDocument } from './tableDocument';

export interface BillLine {
  date: string;
  libelle: string;
  quantite: number;
  prixUnitaire: number;
  montant: number;
}

export interface BillPayment {
  date: string;
  mode: string;
  libelle: string;
  montant: number;
}

export interface BillInput {
  structure: Structure;
  /** The number drawn from the bill sequence. */
  numero: number;
  dateDocument: string;
  client: { nom: string; piece?: string; telephone?: string };
  chambre: string;
  arrivee: string;
  depart: string;
  fiche?: string;
  lignes: readonly BillLine[];
  paiements: readonly BillPayment[];
  training?: boolean;
}

export const billReference = (numero: number): string => `FAC-${String(numero).padStart(6, '0')}`;
export const billFileName = (numero: number): string => `facture-${billReference(numero)}.pdf`;

export interface BillFigures {
  total: number;
  paye: number;
  solde: number;
  parMode: { mode: string; montant: number }[];
}

export function billFigures(input: Pick<BillInput, 'lignes' | 'paiements'>): BillFigures {
  const total = input.lignes.reduce((s, l) => s + l.montant, 0);
  const paye = input.paiements.reduce((s, p) => s + p.montant, 0);
  const parMode: { mode: string; montant: number }[] = [];
  for (const p of input.paiements) {
    const row = parMode.find((r) => r.mode === p.mode);
    if (row) row.montant += p.montant;
    else parMode.push({ mode: p.mode, montant: p.montant });
  }
  return { total, paye, solde: total - paye, parMode };
}

export function buildBillDocument(input: BillInput): TableDocument {
  const devise = input.structure.devise || 'FCFA';
  const money = (n: number) => formatMontant(n, devise);
  const f = billFigures(input);
  const receipt = f.solde <= 0;
  const reference = billReference(input.numero);
  const guest = [input.client.nom, input.client.piece ? `pièce ${input.client.piece}` : '', input.client.telephone ? `tél. ${input.client.telephone}` : '']
    .filter((x) => x.trim() !== '')
    .join(', ');
  const preambule = [
    `Client : ${guest}`,
    `Chambre ${input.chambre} — du ${input.arrivee} au ${input.depart}${input.fiche ? ` — fiche ${input.fiche}` : ''}`,
  ];
  const notes = [
    `Total : ${money(f.total)}`,
    ...f.parMode.map((p) => `Payé par ${p.mode} : ${money(p.montant)}`),
    `Total payé : ${money(f.paye)}`,
    receipt ? `Solde : ${money(0)} — Soldé` : `Solde dû : ${money(f.solde)}`,
    `${receipt ? 'Arrêté le présent reçu' : 'Arrêtée la présente facture'} à la somme de ${amountInWords(f.total, devise)}.`,
  ];
  return {
    titre: `${receipt ? 'Reçu' : 'Facture'} N° ${reference}`,
    reference,
    dateDocument: input.dateDocument,
    structure: { ...input.structure, devise },
    entetes: ['Date', 'Désignation', 'Qté', 'Prix unitaire', 'Montant'],
    lignes: input.lignes.map((l) => [l.date, l.libelle, String(l.quantite), money(l.prixUnitaire), money(l.montant)]),
    ligneTotaux: ['TOTAL', '', '', '', money(f.total)],
    alignements: ['left', 'left', 'right', 'right', 'right'],
    montants: [false, false, false, true, true],
    largeursColonnes: ['14%', '44%', '8%', '16%', '18%'],
    densiteTableau: 'normal',
    preambule,
    notes,
    orientation: 'portrait',
    ...(input.training ? { signable: false, filigrane: TRAINING_MARK } : { signable: true }),
  };
}
