import { describe, expect, test } from 'vitest';
import { checkRecordBeforeSave } from '../checks';
import { computeFields } from '../records';
import { MSG_NIGHT_NEEDS_DEPARTURE, sejours } from './sejours';

describe('a night formula needs a departure after its arrival', () => {
  const stay = (formule: string, date_depart: string) => ({ date_arrivee: '10/12/2026', date_depart, formule });
  test.each<[string, string, string | null]>([
    ['Nuitée complète', '10/12/2026', MSG_NIGHT_NEEDS_DEPARTURE],
    ['Séjour affaires', '10/12/2026', MSG_NIGHT_NEEDS_DEPARTURE],
    ['Week-end', '10/12/2026', MSG_NIGHT_NEEDS_DEPARTURE],
    ['Nuitée complète', '11/12/2026', null],
    ['Passage 2h–3h', '10/12/2026', null],
    ['Demi-journée', '10/12/2026', null],
    ['Demi-journée', '09/12/2026', "La date de départ ne peut pas précéder la date d'arrivée."],
  ])('%s leaving on %s', (formule, depart, message) => {
    const failures = checkRecordBeforeSave(sejours.champs, stay(formule, depart)).filter((f) => f.cle === 'date_depart');
    expect(failures.map((f) => f.message)).toEqual(message ? [message] : []);
  });
});

describe('the total of a stay', () => {
  test.each<[string, Record<string, unknown>, number]>([
    ['nights × rate', { quantite: 3, prix_unitaire: 33333 }, 99999],
    ['an agreed total split into the nights stands', { quantite: 3, prix_unitaire: 33333, montant_convenu: 100000 }, 100000],
    ['once the nights change, the product again', { quantite: 2, prix_unitaire: 33333, montant_convenu: 100000 }, 66666],
    ['once the rate changes, the product again', { quantite: 3, prix_unitaire: 30000, montant_convenu: 100000 }, 90000],
  ])('%s', (_n, values, total) => {
    expect(computeFields(sejours, values).montant_total).toBe(total);
  });
});
