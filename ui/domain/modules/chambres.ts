import { activeAmount, eachRow, inStatus, indicator, positive, toNumber } from '../records';
import { ROOM_STATUS, statusOptions } from '../statuses';
import type { ModuleDefinition } from '../types';
import { referenceNumber, today } from './shared';

const ROOM = { quantite_stock: 1, date_maj: '29/11/2026' } as const;

export const chambres: ModuleDefinition = {
  id: 'module1',
  nom: 'Chambres et tarifs',
  nomCourt: 'Chambres',
  icone: 'dossier',
  table: 'chambres_hotel',
  objetCentral: 'Chambre hôtel',
  champs: [
    {
      cle: 'numero_chambre', libelle: 'N° chambre', type: 'texte', obligatoire: true, court: true, auto: referenceNumber('CHA-'),
      // Stays copy the rate of the room whose number they name: two rooms may not share one.
      unique: { message: 'Ce numéro de chambre existe déjà.' },
    },
    {
      cle: 'categorie', libelle: 'Catégorie chambre', type: 'select', obligatoire: true, court: true,
      options: ['Standard ventilée', 'Climatisée Confort', 'Supérieure Affaires', 'Suite Junior', 'Chambre VIP'],
    },
    {
      cle: 'etage_zone', libelle: 'Étage / Aile', type: 'select', obligatoire: true, court: true,
      options: ['Rez-de-chaussée', '1er Étage', '2e Étage', 'Annexe calme'],
    },
    { cle: 'equipements', libelle: 'Équipements clés', type: 'texte', obligatoire: true },
    { cle: 'quantite_stock', libelle: 'Nombre de lits', type: 'entier', obligatoire: true, court: true },
    { cle: 'tarif_passage', libelle: 'Tarif passage', type: 'montant', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Tarif nuitée', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'valeur_stock', libelle: 'Capacité valeur', type: 'calcule', court: true,
      calcule: (v) => positive(toNumber(v.quantite_stock) * toNumber(v.prix_unitaire)),
    },
    { cle: 'date_maj', libelle: 'Date contrôle', type: 'date', obligatoire: true, court: true, auto: today },
    {
      cle: 'statut', libelle: 'Disponibilité', type: 'statut', obligatoire: true, court: true,
      options: statusOptions(ROOM_STATUS),
    },
    { cle: 'observations', libelle: 'Inventaire et notes', type: 'textarea' },
  ],
  colonnes: ['numero_chambre', 'categorie', 'etage_zone', 'prix_unitaire', 'date_maj', 'statut'],
  triDefaut: { colonne: 'numero_chambre', sens: 'asc' },
  indicateurs: [
    indicator('Valeur totale du stock', true, activeAmount('valeur_stock')),
    // The room book has no alert threshold field, so the threshold is 0: rooms without a bed count.
    indicator('Articles en alerte stock', false, (r) =>
      r.statut === 'Stock bas' || toNumber(r.quantite_stock) <= toNumber(r.seuil_alerte) ? 1 : 0,
    ),
    indicator('Chambres (Libre & prête)', false, inStatus('Libre & prête')),
    indicator('Total chambres', false, eachRow),
  ],
  documents: [
    { id: 'grille-chambres-a4', nom: 'Grille des chambres et tarifs officiels A4', format: 'A4', signable: true },
    { id: 'etat-occupation-a4', nom: "État d'occupation des chambres A4", format: 'A4', signable: true },
  ],
  exemples: [
    {
      numero_chambre: 'CH-101', categorie: 'Climatisée Confort', etage_zone: '1er Étage',
      equipements: 'Split, TV Canal+, Wi-Fi, eau chaude, grand lit', ...ROOM, tarif_passage: 7000, prix_unitaire: 18000,
      statut: 'Libre & prête', observations: 'Télécommandes TV et clim vérifiées, 2 serviettes propres disposées.',
    },
    {
      numero_chambre: 'CH-102', categorie: 'Standard ventilée', etage_zone: 'Rez-de-chaussée',
      equipements: 'Ventilateur silencieux, TV, douche privée, Wi-Fi', ...ROOM, tarif_passage: 5000, prix_unitaire: 12000,
      statut: 'Occupée', observations: 'Accès discret rez-de-chaussée très demandé en passage courte durée.',
    },
    {
      numero_chambre: 'CH-201', categorie: 'Supérieure Affaires', etage_zone: '2e Étage',
      equipements: 'Split, bureau travail, mini-frigo, Wi-Fi fibre, balcon', ...ROOM, tarif_passage: 10000, prix_unitaire: 25000,
      statut: 'Réservée', observations: 'Appréciée des cadres en mission centre-ville. Calme côté cour.',
    },
    {
      numero_chambre: 'CH-205', categorie: 'Suite Junior', etage_zone: '2e Étage',
      equipements: 'Salon privé, lit King, split, mini-bar, douche italienne', ...ROOM, tarif_passage: 15000, prix_unitaire: 35000,
      statut: 'À nettoyer', observations: 'Client sorti à 11h30, remise en état et changement de draps en cours.',
    },
  ],
};
