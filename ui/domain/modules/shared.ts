// Pieces several module definitions share.
import type { ValueGenerator } from '../types';

export const today: ValueGenerator = { genre: 'date_du_jour' };

export const referenceNumber = (prefixe: string): ValueGenerator => ({ genre: 'reference', prefixe });

export const MODES_PAIEMENT = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave', 'Virement'] as const;
