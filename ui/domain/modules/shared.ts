// Pieces several module definitions share.
import type { ValueGenerator } from '../types';

export const today: ValueGenerator = { genre: 'date_du_jour' };
export const tomorrow: ValueGenerator = { genre: 'lendemain' };

export const referenceNumber = (prefixe: string): ValueGenerator => ({ genre: 'reference', prefixe });

export const MODES_PAIEMENT = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave', 'Virement'] as const;

/** Departure and arrival of a stay or a reservation: leaving before arriving is refused. */
export const DEPART_APRES_ARRIVEE = {
  cle: 'date_arrivee',
  message: "La date de départ ne peut pas précéder la date d'arrivée.",
} as const;
