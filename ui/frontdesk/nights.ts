// "Nuits / Tranches" suggested from the two dates of a stay sold by the night: changing either
// date (or switching to a night formula) puts the number of nights in, which stays editable.
import { computeFields } from '../domain/records';
import type { ModuleDefinition } from '../domain/types';
import { nightsBetween } from './days';
import { SEJOURS, SHORT_FORMULAS } from './occupancy';

const TRIGGERS = ['date_arrivee', 'date_depart', 'formule'];

export function withSuggestedNights<T extends Record<string, unknown>>(def: ModuleDefinition, changedKey: string, values: T): T {
  if (def.table !== SEJOURS || !TRIGGERS.includes(changedKey)) return values;
  const formule = String(values.formule ?? '').trim();
  if (formule === '' || SHORT_FORMULAS.includes(formule)) return values;
  const nights = nightsBetween(values.date_arrivee, values.date_depart);
  if (nights === null || nights < 1 || values.quantite === nights) return values;
  return computeFields(def, { ...values, quantite: nights }) as T;
}
