// Money typed as paid in a stay or reservation form is money taken at the desk: each increase of
// "Montant payé" / "Arrhes versées" becomes its own cash-desk "Entrée", linked to its record, so
// the day's cash close counts it. A stay opened from a reservation starts from the deposit the
// reservation already holds (that money came in with the reservation). A decrease writes nothing:
// a refund is a "Sortie" the desk records itself.
import { LINKED_RESERVATION, LINKED_STAY } from '../../domain/modules/caisse';
import { generateValue, takenValues, toNumber } from '../../domain/records';
import type { ModuleRecord } from '../../domain/types';
import { readRows, saveRecord } from '../../store/source';
import { dayText, type DayNumber } from '../days';
import { CAISSE, RESERVATIONS, SEJOURS } from '../occupancy';
import { MOVEMENT_VALIDATED, PAYMENT_TYPE } from './folio';

export const ACTION_TYPED_PAYMENT = 'ENCAISSEMENT';
const CASH = 'Espèces';

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

/** What was paid before this save: the stored amount, or for a new stay the reservation's deposit. */
export function paidBefore(table: string, stored: Readonly<Record<string, unknown>> | undefined, reservation: Readonly<Record<string, unknown>> | undefined): number {
  if (stored) return toNumber(stored.montant_verse);
  if (table === SEJOURS && reservation) return toNumber(reservation.montant_verse);
  return 0;
}

/** The "Entrée" of an increase, or null when nothing more was paid. */
export function typedPaymentMovement(
  table: string,
  record: Readonly<Record<string, unknown>>,
  before: number,
  ctx: { user: string; today: DayNumber; caisse: readonly ModuleRecord[]; now?: Date },
): Record<string, unknown> | null {
  if (table !== SEJOURS && table !== RESERVATIONS) return null;
  const increase = Math.round(toNumber(record.montant_verse) - before);
  if (increase <= 0) return null;
  const stay = table === SEJOURS;
  const ref = text(stay ? record.numero_fiche : record.reference_resa);
  return {
    reference_mvt: generateValue({ genre: 'reference', prefixe: 'CAI-' }, ctx.now ?? new Date(), takenValues(ctx.caisse, 'reference_mvt')),
    date_mvt: dayText(ctx.today),
    type_mouvement: PAYMENT_TYPE,
    numero_chambre: text(record.numero_chambre),
    designation: `${stay ? 'Paiement séjour' : 'Arrhes réservation'} ${[ref, text(record.client_nom)].filter(Boolean).join(' — ')}`,
    receptionniste: ctx.user,
    // A reservation's form asks no method: its deposits are counted as cash unless changed in the cash desk.
    mode_paiement: stay ? text(record.mode_reglement) || CASH : CASH,
    montant_mvt: increase,
    statut: MOVEMENT_VALIDATED,
    observations: '',
    [stay ? LINKED_STAY : LINKED_RESERVATION]: text(record.id),
  };
}

/**
 * After a stay or reservation form is saved: the increase of the amount paid written as its linked
 * cash movement. Returns what to add to the form's message.
 */
export async function recordTypedPayment(
  c: { table: string; user: string; training: boolean; record: Readonly<Record<string, unknown>>; stored?: Readonly<Record<string, unknown>>; fromReservation: string | null },
  savedId: string,
  today: DayNumber,
): Promise<string> {
  if (c.table !== SEJOURS && c.table !== RESERVATIONS) return '';
  const reservation = !c.stored && c.fromReservation ? (await readRows(RESERVATIONS)).find((r) => r.id === c.fromReservation) : undefined;
  const caisse = await readRows(CAISSE);
  const movement = typedPaymentMovement(c.table, { ...c.record, id: savedId }, paidBefore(c.table, c.stored, reservation), { user: c.user, today, caisse });
  if (!movement) return '';
  const out = await saveRecord(CAISSE, movement, { user: c.user, training: c.training, base: null, action: ACTION_TYPED_PAYMENT });
  if (!out.ok) return ` Le paiement n'a pas pu être porté en caisse : ${out.message}`;
  return ` Paiement porté en caisse (${text(movement.mode_paiement)}).`;
}
