import { describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import { changeFormValue } from '../workspace/formLogic';
import { newReservationValues } from './board';
import { dayOf } from './days';
import { withSuggestedNights } from './nights';

const reservations = MODULES.find((m) => m.table === 'reservations_hotel')!;
const rooms = [
  { id: 'c1', numero_chambre: 'CH-101', prix_unitaire: 18000, tarif_passage: 7000 },
  { id: 'c2', numero_chambre: 'CH-205', prix_unitaire: 35000, tarif_passage: 0 },
] as unknown as ModuleRecord[];
const refs = { chambres_hotel: rooms };
const form = { numero_chambre: '', date_arrivee: '10/12/2026', date_depart: '13/12/2026', montant_attendu: '', montant_verse: 10000 };

/** One field typed into the reservation form, as the workspace applies it. */
const type = (values: Record<string, unknown>, key: string, value: unknown) =>
  withSuggestedNights(reservations, key, changeFormValue(reservations, values, key, value, refs), refs);

describe('"Montant prévu" of a reservation', () => {
  test.each<[string, Record<string, unknown>, string, unknown, unknown, unknown]>([
    ['the room chosen: nights × its rate', form, 'numero_chambre', 'CH-101', 54000, 44000],
    ['the room typed in another case', form, 'numero_chambre', 'ch-101', 54000, 44000],
    ['the departure moved: the amount follows', { ...form, numero_chambre: 'CH-101', montant_attendu: 54000 }, 'date_depart', '11/12/2026', 18000, 8000],
    ['the arrival moved', { ...form, numero_chambre: 'CH-205', montant_attendu: 1 }, 'date_arrivee', '12/12/2026', 35000, 25000],
    ['a same-day reservation: the passage rate', { ...form, numero_chambre: 'CH-101' }, 'date_depart', '10/12/2026', 7000, 0],
    ['no passage rate: left as it was', { ...form, numero_chambre: 'CH-205', montant_attendu: 20000 }, 'date_depart', '10/12/2026', 20000, 10000],
    ['a room that does not exist: left as it was', { ...form, montant_attendu: 5000 }, 'numero_chambre', '101', 5000, ''],
    ['a departure before the arrival: left as it was', { ...form, numero_chambre: 'CH-101', montant_attendu: 5000 }, 'date_depart', '01/12/2026', 5000, ''],
    ['typed by hand: kept until the room or a date changes', { ...form, numero_chambre: 'CH-101', montant_attendu: 54000 }, 'montant_attendu', 50000, 50000, 40000],
    ['another field: the amount typed stays', { ...form, numero_chambre: 'CH-101', montant_attendu: 50000 }, 'client_nom', 'M. Okemba', 50000, ''],
  ])('%s', (_name, values, key, value, amount, rest) => {
    const out = type(values, key, value);
    expect(out.montant_attendu).toBe(amount);
    if (rest !== '') expect(out.reste_a_payer).toBe(rest);
  });

  test('a stay form is left alone; a reservation proposed from a free room carries one night at its rate', () => {
    const sejours = MODULES.find((m) => m.table === 'sejours_passages')!;
    const stay = { numero_chambre: 'CH-101', date_arrivee: '10/12/2026', date_depart: '13/12/2026', formule: 'Nuitée complète' };
    expect(withSuggestedNights(sejours, 'numero_chambre', stay, refs)).not.toHaveProperty('montant_attendu');
    expect(newReservationValues('CH-101', dayOf('10/12/2026')!, rooms[0])).toEqual({
      numero_chambre: 'CH-101', date_arrivee: '10/12/2026', date_depart: '11/12/2026', montant_attendu: 18000,
    });
    expect(newReservationValues('CH-9', dayOf('10/12/2026')!)).not.toHaveProperty('montant_attendu');
  });
});
