import { activeAmount, eachRow, inStatus, indicator, positive, toNumber } from '../records';
import { STAY_STATUS, statusOptions } from '../statuses';
import type { FieldValues, ModuleDefinition } from '../types';
import { DEPART_APRES_ARRIVEE, MODES_PAIEMENT, referenceNumber, today, tomorrow } from './shared';

/**
 * Nights × rate; an agreed total (a reservation's amount, carried into its stay) stands instead
 * while nights and rate are still those it was split into, so 100 000 for 3 nights stays 100 000
 * rather than 3 × 33 333. Changing either gives the plain product again.
 */
const total = (v: FieldValues): number => {
  const nights = toNumber(v.quantite);
  const rate = toNumber(v.prix_unitaire);
  const agreed = toNumber(v.montant_convenu);
  if (agreed > 0 && nights >= 1 && Math.round(agreed / nights) === rate) return agreed;
  return positive(nights * rate);
};

/** The short-stay formula: it is charged at the room's passage rate. */
export const FORMULE_PASSAGE = 'Passage 2h–3h';

/** Formulas sold by the slot: they may end the day they start. */
export const SHORT_FORMULAS: readonly string[] = [FORMULE_PASSAGE, 'Demi-journée'];

/** Formulas sold by the night: departure after arrival, never counted as a passage. */
export const NIGHT_FORMULAS: readonly string[] = ['Nuitée complète', 'Séjour affaires', 'Week-end'];

export const MSG_NIGHT_NEEDS_DEPARTURE =
  "Cette formule compte des nuits : la date de sortie doit suivre la date d'entrée (seuls « Passage 2h–3h » et « Demi-journée » finissent le jour même).";

/** Which rate of the chosen room a stay copies into "Tarif appliqué". */
export function roomRateKey(values: FieldValues): 'tarif_passage' | 'prix_unitaire' {
  return values.formule === FORMULE_PASSAGE ? 'tarif_passage' : 'prix_unitaire';
}

export const sejours: ModuleDefinition = {
  id: 'module2',
  nom: 'Séjours, passages et registre',
  nomCourt: 'Séjours',
  icone: 'facture',
  table: 'sejours_passages',
  objetCentral: 'Fiche séjour / passage',
  champs: [
    { cle: 'numero_fiche', libelle: 'N° fiche séjour', type: 'texte', obligatoire: true, court: true, auto: referenceNumber('SEJ-') },
    { cle: 'date_arrivee', libelle: 'Date entrée', type: 'date', obligatoire: true, court: true, auto: today },
    {
      cle: 'date_depart', libelle: 'Date sortie', type: 'date', obligatoire: true, court: true, auto: tomorrow,
      pasAvant: { ...DEPART_APRES_ARRIVEE, apresSi: { cle: 'formule', valeurs: NIGHT_FORMULAS, message: MSG_NIGHT_NEEDS_DEPARTURE } },
    },
    { cle: 'numero_chambre', libelle: 'N° chambre', type: 'reference', obligatoire: true, court: true, reference: 'chambres_hotel' },
    { cle: 'client_nom', libelle: 'Nom du client', type: 'texte', obligatoire: true },
    { cle: 'piece_identite', libelle: 'N° CNI / Passeport', type: 'texte', obligatoire: true, court: true },
    { cle: 'telephone', libelle: 'Téléphone', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'formule', libelle: 'Formule séjour', type: 'select', obligatoire: true, court: true,
      options: ['Nuitée complète', FORMULE_PASSAGE, 'Demi-journée', 'Séjour affaires', 'Week-end'],
    },
    { cle: 'quantite', libelle: 'Nuits / Tranches', type: 'entier', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Tarif appliqué', type: 'montant', obligatoire: true, court: true },
    { cle: 'montant_convenu', libelle: 'Montant convenu', type: 'montant', court: true },
    { cle: 'montant_total', libelle: 'Total séjour', type: 'calcule', court: true, calcule: total },
    { cle: 'montant_verse', libelle: 'Montant payé', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'reste_a_payer', libelle: 'Solde dû', type: 'calcule', court: true,
      calcule: (v) => positive(total(v) - toNumber(v.montant_verse)),
    },
    { cle: 'mode_reglement', libelle: 'Mode paiement', type: 'select', obligatoire: true, court: true, options: MODES_PAIEMENT },
    {
      cle: 'statut', libelle: 'Statut séjour', type: 'statut', obligatoire: true, court: true,
      options: statusOptions(STAY_STATUS),
    },
    { cle: 'observations', libelle: 'Horaires et notes', type: 'textarea' },
  ],
  colonnes: ['numero_fiche', 'date_arrivee', 'numero_chambre', 'client_nom', 'formule', 'montant_total'],
  triDefaut: { colonne: 'date_arrivee', sens: 'desc' },
  indicateurs: [
    indicator('Montant total des séjours', true, activeAmount('montant_total')),
    indicator('Reste à recouvrer', true, activeAmount('reste_a_payer')),
    indicator('Séjours (En cours)', false, inStatus('En cours')),
    indicator('Total séjours', false, eachRow),
  ],
  documents: [
    { id: 'facture-sejour-a4', nom: "Facture et reçu d'hébergement A4", format: 'A4', signable: true },
    { id: 'registre-police-a4', nom: 'Registre journalier des clients A4', format: 'A4', signable: true },
  ],
  exemples: [
    {
      numero_fiche: 'SEJ-NRV-101', date_arrivee: '27/11/2026', date_depart: '30/11/2026', numero_chambre: 'CH-201',
      client_nom: 'M. Rodrigue Ngoma-Bitsindou', piece_identite: 'CNI-CG-9981204', telephone: '+242 06 512 48 30',
      formule: 'Séjour affaires', quantite: 3, prix_unitaire: 25000, montant_verse: 75000,
      mode_reglement: 'MTN Mobile Money', statut: 'Soldé',
      observations: 'Client en mission commerciale. Facture officielle demandée pour note de frais.',
    },
    {
      numero_fiche: 'SEJ-NRV-102', date_arrivee: '29/11/2026', date_depart: '29/11/2026', numero_chambre: 'CH-102',
      client_nom: 'Client Passage #14', piece_identite: 'CNI-CG-5402198', telephone: '+242 05 337 21 94',
      formule: 'Passage 2h–3h', quantite: 1, prix_unitaire: 5000, montant_verse: 5000,
      mode_reglement: 'Espèces', statut: 'En cours',
      observations: 'Entrée enregistrée à 14h15, sortie prévue à 17h15. Clé remise en main propre.',
    },
    {
      numero_fiche: 'SEJ-NRV-103', date_arrivee: '28/11/2026', date_depart: '30/11/2026', numero_chambre: 'CH-101',
      client_nom: 'Mme Clarisse Ebodé Nkoulou', piece_identite: 'PASS-CM-772104', telephone: '+237 677 41 82 05',
      formule: 'Nuitée complète', quantite: 2, prix_unitaire: 18000, montant_verse: 25000,
      mode_reglement: 'Espèces', statut: 'Acompte',
      observations: 'Solde 11 000 FCFA à régler lors de la remise des clés lundi matin.',
    },
  ],
};
