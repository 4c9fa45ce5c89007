import { activeAmount, inStatus, indicator, isActiveRecord, toNumber } from '../records';
import { CASH_STATUS, statusOptions } from '../statuses';
import type { FieldValues, ModuleDefinition } from '../types';
import { MODES_PAIEMENT, referenceNumber, today } from './shared';

const EXTRA = 'extra bar / petit-déj';

// The answer per type as typed: a list sums over tens of thousands of rows with a few types.
const incomingTypes = new Map<string, boolean>();

/**
 * Money coming in: an "Entrée", and an "Extra bar / petit-déj" (a sale to a guest). "Sortie",
 * "Charge hôtel" and any other type are money going out.
 */
export const isIncoming = (r: FieldValues): boolean => {
  const raw = String(r.type_mouvement ?? '');
  let incoming = incomingTypes.get(raw);
  if (incoming === undefined) {
    const type = raw.trim().toLowerCase();
    incoming = type.includes('entr') || type === EXTRA;
    // Free text could flood it.
    if (incomingTypes.size > 1000) incomingTypes.clear();
    incomingTypes.set(raw, incoming);
  }
  return incoming;
};

/**
 * The stay a movement belongs to (its record id): an extra charged to the guest, a payment of the
 * guest's account. Kept on the record beside the form's fields, like the envelope; movements saved
 * before it have none (the folio offers them by room and dates).
 */
export const LINKED_STAY = 'sejour_lie';
/** The reservation a deposit taken on its form belongs to (its record id). */
export const LINKED_RESERVATION = 'reservation_liee';

export const caisse: ModuleDefinition = {
  id: 'module5',
  nom: 'Extras, boissons et caisse réception',
  nomCourt: 'Caisse Réception',
  icone: 'banque',
  table: 'caisse_reception',
  objetCentral: 'Opération réception',
  champs: [
    { cle: 'reference_mvt', libelle: 'Réf. caisse', type: 'texte', obligatoire: true, court: true, auto: referenceNumber('CAI-') },
    { cle: 'date_mvt', libelle: 'Date garde', type: 'date', obligatoire: true, court: true, auto: today },
    {
      cle: 'type_mouvement', libelle: 'Type mouvement', type: 'select', obligatoire: true, court: true,
      options: ['Entrée', 'Sortie', 'Extra bar / petit-déj', 'Charge hôtel'],
    },
    { cle: 'numero_chambre', libelle: 'N° chambre', type: 'reference', court: true, reference: 'chambres_hotel' },
    { cle: 'designation', libelle: 'Libellé opération', type: 'texte', obligatoire: true },
    { cle: 'receptionniste', libelle: 'Réceptionniste', type: 'texte', obligatoire: true, court: true },
    { cle: 'mode_paiement', libelle: 'Mode paiement', type: 'select', obligatoire: true, court: true, options: MODES_PAIEMENT },
    { cle: 'montant_mvt', libelle: 'Montant', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'statut', libelle: 'Statut caisse', type: 'statut', obligatoire: true, court: true,
      options: statusOptions(CASH_STATUS),
    },
    { cle: 'observations', libelle: 'Passation garde', type: 'textarea' },
  ],
  colonnes: ['reference_mvt', 'date_mvt', 'type_mouvement', 'numero_chambre', 'designation', 'montant_mvt'],
  triDefaut: { colonne: 'date_mvt', sens: 'desc' },
  indicateurs: [
    indicator('Total entrées', true, activeAmount('montant_mvt', isIncoming)),
    indicator('Total sorties', true, activeAmount('montant_mvt', (r) => !isIncoming(r))),
    indicator('Solde net', true, (r) => (isActiveRecord(r) ? (isIncoming(r) ? 1 : -1) * toNumber(r.montant_mvt) : 0)),
    indicator('Caisse Réception (Validé)', false, inStatus('Validé')),
  ],
  documents: [
    { id: 'cloture-garde-reception', nom: 'Feuille de clôture de caisse réception A4', format: 'A4', signable: true },
  ],
  exemples: [
    {
      reference_mvt: 'CAI-NRV-401', date_mvt: '28/11/2026', type_mouvement: 'Entrée', numero_chambre: 'CH-201',
      designation: 'Recette garde nuit (4 nuitées + 3 passages)', receptionniste: 'Garde Nuit — Ghislain',
      mode_paiement: 'Espèces', montant_mvt: 118000, statut: 'Clôturé',
      observations: 'Passation de caisse vérifiée à 07h30 avec le gérant, 0 écart.',
    },
    {
      reference_mvt: 'EXT-NRV-402', date_mvt: '29/11/2026', type_mouvement: 'Extra bar / petit-déj', numero_chambre: 'CH-201',
      designation: 'Petit-déjeuner complet + 2 eaux minérales + jus', receptionniste: 'Garde Jour — Nadège',
      mode_paiement: 'MTN Mobile Money', montant_mvt: 6500, statut: 'Validé',
      observations: 'Servi en chambre à 07h15 à la demande du client affaires.',
    },
    {
      reference_mvt: 'CHG-NRV-403', date_mvt: '28/11/2026', type_mouvement: 'Charge hôtel', numero_chambre: 'CH-101',
      designation: 'Achat lessive blanchisserie, javel et ampoules LED', receptionniste: 'Gérant',
      mode_paiement: 'Espèces', montant_mvt: 24000, statut: 'Validé',
      observations: 'Ticket de caisse agrafé dans le classeur mensuel de l\'hôtel.',
    },
  ],
};
