import { activeAmount, eachRow, inStatus, indicator } from '../records';
import { HOUSEKEEPING_STATUS, statusOptions } from '../statuses';
import type { ModuleDefinition } from '../types';
import { referenceNumber, today } from './shared';

export const menage: ModuleDefinition = {
  id: 'module4',
  nom: 'Ménage, linge et remise en état',
  nomCourt: 'Ménage & Linge',
  icone: 'inventaire',
  table: 'menage_chambres',
  objetCentral: 'Remise en état chambre',
  champs: [
    { cle: 'reference_menage', libelle: 'Réf. ménage', type: 'texte', obligatoire: true, court: true, auto: referenceNumber('MEN-') },
    { cle: 'date_menage', libelle: 'Date intervention', type: 'date', obligatoire: true, court: true, auto: today },
    { cle: 'numero_chambre', libelle: 'N° chambre', type: 'reference', obligatoire: true, court: true, reference: 'chambres_hotel' },
    {
      cle: 'type_intervention', libelle: 'Type entretien', type: 'select', obligatoire: true, court: true,
      options: ['Rotation passage', 'Ménage départ', 'Recouche séjour', 'Changement draps', 'Dépannage clim/eau', 'Désinfection'],
    },
    { cle: 'agent_etage', libelle: "Agent d'étage", type: 'texte', obligatoire: true, court: true },
    { cle: 'draps_serviettes', libelle: 'Sets changés', type: 'entier', obligatoire: true, court: true },
    { cle: 'cout_entretien', libelle: 'Coût produits', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'statut', libelle: 'État chambre', type: 'statut', obligatoire: true, court: true,
      options: statusOptions(HOUSEKEEPING_STATUS),
    },
    { cle: 'observations', libelle: 'Contrôle et oublis', type: 'textarea' },
  ],
  colonnes: ['reference_menage', 'date_menage', 'numero_chambre', 'type_intervention', 'agent_etage', 'statut'],
  triDefaut: { colonne: 'date_menage', sens: 'desc' },
  indicateurs: [
    indicator('Total coût produits', true, activeAmount('cout_entretien')),
    indicator('Ménage & Linge (Chambre prête)', false, inStatus('Chambre prête')),
    indicator('Total ménage & linge', false, eachRow),
  ],
  documents: [
    { id: 'feuille-etages-a4', nom: 'Feuille de contrôle ménage et linge A4', format: 'A4', signable: true },
  ],
  exemples: [
    {
      reference_menage: 'MNG-NRV-301', date_menage: '29/11/2026', numero_chambre: 'CH-205', type_intervention: 'Ménage départ',
      agent_etage: 'Albertine (Gouvernante)', draps_serviettes: 2, cout_entretien: 2500, statut: 'En cours',
      observations: 'Changement complet draps King + 2 serviettes + savons neufs + désodorisant.',
    },
    {
      reference_menage: 'MNG-NRV-302', date_menage: '29/11/2026', numero_chambre: 'CH-101', type_intervention: 'Rotation passage',
      agent_etage: 'Prisca', draps_serviettes: 1, cout_entretien: 1500, statut: 'Chambre prête',
      observations: 'Remise en état effectuée en 20 min, chambre inspectée et validée libre.',
    },
    {
      reference_menage: 'MNG-NRV-303', date_menage: '28/11/2026', numero_chambre: 'CH-201', type_intervention: 'Dépannage clim/eau',
      agent_etage: 'Technicien Destin', draps_serviettes: 0, cout_entretien: 12000, statut: 'Chambre prête',
      observations: 'Nettoyage filtre split et vérification chauffe-eau. Fonctionnement parfait.',
    },
  ],
};
