import { activeAmount, eachRow, inStatus, indicator, positive, toNumber } from '../records';
import { RESERVATION_STATUS, statusOptions } from '../statuses';
import type { ModuleDefinition } from '../types';
import { DEPART_APRES_ARRIVEE, referenceNumber, today } from './shared';

export const reservations: ModuleDefinition = {
  id: 'module3',
  nom: 'Réservations et arrivées',
  nomCourt: 'Réservations',
  icone: 'calendrier',
  table: 'reservations_hotel',
  objetCentral: 'Réservation hôtel',
  champs: [
    { cle: 'reference_resa', libelle: 'Réf. réservation', type: 'texte', obligatoire: true, court: true, auto: referenceNumber('RES-') },
    { cle: 'date_arrivee', libelle: 'Arrivée prévue', type: 'date', obligatoire: true, court: true, auto: today },
    { cle: 'date_depart', libelle: 'Départ prévu', type: 'date', obligatoire: true, court: true, auto: today, pasAvant: DEPART_APRES_ARRIVEE },
    { cle: 'numero_chambre', libelle: 'N° chambre', type: 'reference', obligatoire: true, court: true, reference: 'chambres_hotel' },
    { cle: 'client_nom', libelle: 'Nom du client', type: 'texte', obligatoire: true },
    { cle: 'telephone', libelle: 'Téléphone', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'provenance', libelle: "Canal d'origine", type: 'select', obligatoire: true, court: true,
      options: ['WhatsApp', 'Appel direct', 'Client habitué', 'Entreprise / Mission', 'Passage comptoir'],
    },
    { cle: 'nb_personnes', libelle: 'Occupants', type: 'entier', obligatoire: true, court: true },
    { cle: 'montant_attendu', libelle: 'Montant prévu', type: 'montant', obligatoire: true, court: true },
    { cle: 'montant_verse', libelle: 'Arrhes versées', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'reste_a_payer', libelle: "Reste à l'arrivée", type: 'calcule', court: true,
      calcule: (v) => positive(toNumber(v.montant_attendu) - toNumber(v.montant_verse)),
    },
    {
      cle: 'statut', libelle: 'Statut résa', type: 'statut', obligatoire: true, court: true,
      options: statusOptions(RESERVATION_STATUS),
    },
    { cle: 'observations', libelle: 'Heure arrivée et vœu', type: 'textarea' },
  ],
  colonnes: ['reference_resa', 'date_arrivee', 'numero_chambre', 'client_nom', 'montant_attendu', 'reste_a_payer'],
  triDefaut: { colonne: 'date_arrivee', sens: 'asc' },
  indicateurs: [
    indicator('Total encaissé', true, activeAmount('montant_verse')),
    indicator('Reste à recouvrer', true, activeAmount('reste_a_payer')),
    indicator('Réservations (Confirmée)', false, inStatus('Confirmée')),
    indicator('Total réservations', false, eachRow),
  ],
  documents: [
    { id: 'confirmation-resa-a4', nom: 'Bon de confirmation de réservation A4', format: 'A4', signable: true },
  ],
  exemples: [
    {
      reference_resa: 'RES-NRV-201', date_arrivee: '01/12/2026', date_depart: '04/12/2026', numero_chambre: 'CH-201',
      client_nom: 'M. Fabrice Okemba (Cabinet Audit)', telephone: '+242 06 641 90 27', provenance: 'Entreprise / Mission',
      nb_personnes: 1, montant_attendu: 75000, montant_verse: 25000, statut: 'Arrhes reçues',
      observations: 'Arrivée vol de 19h. Préparer facture entreprise + accès Wi-Fi rapide.',
    },
    {
      reference_resa: 'RES-NRV-202', date_arrivee: '05/12/2026', date_depart: '06/12/2026', numero_chambre: 'CH-205',
      client_nom: 'Couple M. & Mme Loubaki', telephone: '+242 05 218 63 40', provenance: 'WhatsApp',
      nb_personnes: 2, montant_attendu: 35000, montant_verse: 15000, statut: 'Confirmée',
      observations: "Nuitée anniversaire : disposer 2 bouteilles d'eau fraîche et accueil soigné.",
    },
    {
      reference_resa: 'RES-NRV-203', date_arrivee: '02/12/2026', date_depart: '03/12/2026', numero_chambre: 'CH-101',
      client_nom: 'M. Hervé Massamba', telephone: '+242 06 905 12 76', provenance: 'Client habitué',
      nb_personnes: 1, montant_attendu: 18000, montant_verse: 0, statut: 'En attente',
      observations: 'Habitué du mardi soir, confirme par WhatsApp avant 16h.',
    },
  ],
};
