// "Nuits / Tranches" suggested from the two dates of a stay sold by the night: changing either
// date (or switching to a night formula) puts the number of nights in, which stays editable.
// A night formula needs a departure after the arrival: choosing one, or moving the arrival, while
// the departure is not after it proposes the next day (a departure typed by hand is left alone,
// and the form says what is wrong with it).
import { computeFields } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { dayOf, dayText, nightsBetween } from './days';
import { CHAMBRES, NIGHT_FORMULAS, SEJOURS, SHORT_FORMULAS } from './occupancy';
import { withExpectedAmount } from './reservationAmount';

const TRIGGERS = ['date_arrivee', 'date_depart', 'formule'];

/**
 * The front desk's suggestions after a field of a stay or reservation form changed: a stay's nights
 * from its dates (below), a reservation's expected amount from its room and dates (`refs`: the
 * records a reference field offers, by table).
 */
export function withSuggestedNights<T extends Record<string, unknown>>(
  def: ModuleDefinition,
  changedKey: string,
  values: T,
  refs?: Readonly<Record<string, readonly ModuleRecord[]>>,
): T {
  if (refs) values = withExpectedAmount(def, changedKey, values, refs[CHAMBRES]);
  if (def.table !== SEJOURS || !TRIGGERS.includes(changedKey)) return values;
  const formule = String(values.formule ?? '').trim();
  if (formule === '' || SHORT_FORMULAS.includes(formule)) return values;
  let next = values;
  const arrival = dayOf(values.date_arrivee);
  const departure = dayOf(values.date_depart);
  if (changedKey !== 'date_depart' && NIGHT_FORMULAS.includes(formule) && arrival !== null && (departure === null || departure <= arrival)) {
    next = { ...values, date_depart: dayText(arrival + 1) };
  }
  const nights = nightsBetween(next.date_arrivee, next.date_depart);
  if (nights === null || nights < 1 || next.quantite === nights) return next === values ? values : (computeFields(def, next) as T);
  return computeFields(def, { ...next, quantite: nights }) as T;
}
