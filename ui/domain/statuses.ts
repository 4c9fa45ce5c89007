// The status values the code names, written once: each module's `statut` options are these, in
// this order, and the front desk compares against them.
export const ROOM_STATUS = {
  ready: 'Libre & prête',
  occupied: 'Occupée',
  toClean: 'À nettoyer',
  reserved: 'Réservée',
  maintenance: 'Maintenance',
} as const;

export const STAY_STATUS = { open: 'En cours', settled: 'Soldé', deposit: 'Acompte', closed: 'Clôturé' } as const;

export const RESERVATION_STATUS = {
  confirmed: 'Confirmée',
  depositReceived: 'Arrhes reçues',
  honoured: 'Honorée',
  pending: 'En attente',
  cancelled: 'Annulée',
  noShow: 'Non présentée',
} as const;

export const HOUSEKEEPING_STATUS = { ready: 'Chambre prête', inProgress: 'En cours', toDo: 'À faire', incident: 'Incident technique' } as const;

export const CASH_STATUS = { validated: 'Validé', closed: 'Clôturé', pending: 'En attente', toCheck: 'À vérifier' } as const;

/** A status table's values, in order: a module's `statut` options. */
export function statusOptions(statuses: Readonly<Record<string, string>>): string[] {
  return Object.values(statuses);
}
