import { beforeEach, describe, expect, test } from 'vitest';
import { readTable } from '../../store/records';
import { freshDatabase } from '../../store/testing';
import { closeFigures } from '../cashClose';
import { dayOf } from '../days';
import { hotelToday } from '../hotelToday';
import { afterSave } from '../saveSteps';
import { paidBefore, typedPaymentMovement } from './typedPayments';

const TODAY = dayOf('01/12/2026')!;
const ctx = { user: 'awa', today: TODAY, caisse: [] };
const stay = { id: 's1', numero_fiche: 'SEJ-1', client_nom: 'M. Mabiala', numero_chambre: 'CH-101', mode_reglement: 'Airtel Money' };
const resa = { id: 'r1', reference_resa: 'RES-1', client_nom: 'Mme Ibara', numero_chambre: 'CH-201' };

describe('an increase of the amount paid is a linked entry of its own', () => {
  test.each<[string, string, Record<string, unknown>, number, Record<string, unknown> | null]>([
    ['a new stay paid 25 000', 'sejours_passages', { ...stay, montant_verse: 25000 }, 0, { montant_mvt: 25000, mode_paiement: 'Airtel Money', sejour_lie: 's1' }],
    ['a stay raised from 25 000 to 36 000', 'sejours_passages', { ...stay, montant_verse: 36000 }, 25000, { montant_mvt: 11000, sejour_lie: 's1' }],
    ['a stay lowered', 'sejours_passages', { ...stay, montant_verse: 10000 }, 25000, null],
    ['unchanged', 'sejours_passages', { ...stay, montant_verse: 25000 }, 25000, null],
    ['a reservation deposit (counted as cash)', 'reservations_hotel', { ...resa, montant_verse: 15000 }, 0, { montant_mvt: 15000, mode_paiement: 'Espèces', reservation_liee: 'r1' }],
    ['a room record', 'chambres_hotel', { id: 'c1', montant_verse: 5 }, 0, null],
  ])('%s', (_, table, record, before, expected) => {
    const m = typedPaymentMovement(table, record, before, ctx);
    if (expected === null) expect(m).toBeNull();
    else expect(m).toMatchObject({ type_mouvement: 'Entrée', statut: 'Validé', date_mvt: '01/12/2026', receptionniste: 'awa', ...expected });
  });

  test.each<[string, Record<string, unknown> | undefined, Record<string, unknown> | undefined, number]>([
    ['an edit starts from the stored amount', { montant_verse: 7000 }, { montant_verse: 9000 }, 7000],
    ["a stay from a reservation starts from the reservation's deposit", undefined, { montant_verse: 9000 }, 9000],
    ['a new stay starts from nothing', undefined, undefined, 0],
  ])('%s', (_, stored, reservation, before) => {
    expect(paidBefore('sejours_passages', stored, reservation)).toBe(before);
  });
});

describe("saved from the form, the day's close counts it", () => {
  beforeEach(freshDatabase);

  test('two stays paid 45 000 and 36 000 by cash and MTN: the close expects both', async () => {
    const base = { table: 'sejours_passages', role: 'operateur', user: 'awa', training: false, fromReservation: null };
    await afterSave({ ...base, record: { ...stay, montant_verse: 45000, mode_reglement: 'Espèces' } }, 's1', []);
    await afterSave({ ...base, record: { ...stay, id: 's2', montant_verse: 36000, mode_reglement: 'MTN Mobile Money' }, stored: { montant_verse: 0 } }, 's2', []);
    const rows = await readTable('caisse_reception');
    const f = closeFigures(rows, await hotelToday());
    expect(f.especesAttendues).toBe(45000);
    expect(f.lignes.map((l) => [l.mode, l.entrees])).toEqual(expect.arrayContaining([['Espèces', 45000], ['MTN Mobile Money', 36000]]));
    expect(rows.map((r) => r.sejour_lie).sort()).toEqual(['s1', 's2']);
  });
});
