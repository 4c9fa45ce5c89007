import { expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { withSuggestedNights } from './nights';

const sejours = MODULES.find((m) => m.table === 'sejours_passages')!;
const form = { date_arrivee: '10/12/2026', date_depart: '10/12/2026', formule: '', quantite: '', prix_unitaire: 18000 };

test.each<[string, string, Record<string, unknown>, string, unknown]>([
  ['a night formula chosen on a same-day form: departure the next day, one night', 'formule', { ...form, formule: 'Nuitée complète' }, '11/12/2026', 1],
  ['"Week-end" too', 'formule', { ...form, formule: 'Week-end' }, '11/12/2026', 1],
  ['the arrival moved past the departure', 'date_arrivee', { ...form, formule: 'Séjour affaires', date_arrivee: '12/12/2026' }, '13/12/2026', 1],
  ['a later departure is kept', 'formule', { ...form, formule: 'Nuitée complète', date_depart: '13/12/2026' }, '13/12/2026', 3],
  ['a departure typed by hand is left for the form to question', 'date_depart', { ...form, formule: 'Nuitée complète', quantite: 2 }, '10/12/2026', 2],
  ['a half-day ends the day it starts', 'formule', { ...form, formule: 'Demi-journée' }, '10/12/2026', ''],
])('%s', (_n, key, values, depart, quantite) => {
  const out = withSuggestedNights(sejours, key, values);
  expect([out.date_depart, out.quantite]).toEqual([depart, quantite]);
});
