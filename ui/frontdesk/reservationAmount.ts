// "Montant prévu" of a reservation, proposed as a stay's total is: the nights between the two
// dates at the room's night rate, or its passage rate for a reservation leaving on its arrival
// day. Choosing the room or changing a date puts it in again; it stays editable by hand.
import { comparisonKey } from '../domain/checks';
import { computeFields, toNumber } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { nightsBetween } from './days';
import { RESERVATIONS } from './occupancy';

const TRIGGERS = ['date_arrivee', 'date_depart', 'numero_chambre'];

/** The amount a reservation of `room` over its dates comes to, or null when it cannot be told. */
export function expectedAmount(values: Readonly<Record<string, unknown>>, room: Readonly<Record<string, unknown>> | undefined): number | null {
  if (!room) return null;
  const nights = nightsBetween(values.date_arrivee, values.date_depart);
  if (nights === null || nights < 0) return null;
  const rate = toNumber(nights === 0 ? room.tarif_passage : room.prix_unitaire);
  return rate > 0 ? Math.max(1, nights) * rate : null;
}

/** The form's values with "Montant prévu" put in again after a change of room or date. */
export function withExpectedAmount<T extends Record<string, unknown>>(
  def: ModuleDefinition,
  changedKey: string,
  values: T,
  rooms: readonly ModuleRecord[] | undefined,
): T {
  if (def.table !== RESERVATIONS || !TRIGGERS.includes(changedKey) || !rooms) return values;
  const key = comparisonKey(values.numero_chambre);
  const amount = key === '' ? null : expectedAmount(values, rooms.find((r) => comparisonKey(r.numero_chambre) === key));
  if (amount === null || toNumber(values.montant_attendu) === amount) return values;
  return computeFields(def, { ...values, montant_attendu: amount }) as T;
}
