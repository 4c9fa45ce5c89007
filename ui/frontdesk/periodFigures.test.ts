// Figures of a period, worked by hand: rooms for sale night by night (created, in maintenance,
// out of order), occupancy capped at 100 %, early departures, and the 30 nights ahead. Time zone
// fixed (Brazzaville, UTC+1): instants near midnight fall on the local day.
process.env.TZ = 'Africa/Brazzaville';
import { describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { dayOf, dayText } from './days';
import { forecast, periodFigures } from './periodFigures';

let n = 0;
function rec(fields: Record<string, unknown>): ModuleRecord {
  n += 1;
  return { id: `r${n}`, op_uuid: `op${n}`, version_enregistrement: 1, cree_le: '', modifie_le: '', est_exemple: false, est_formation: false, ...fields };
}
const day = (t: string) => dayOf(t)!;
const room = (numero: string, more: Record<string, unknown> = {}) => rec({ numero_chambre: numero, statut: 'Libre & prête', date_maj: '01/11/2026', ...more });
const stay = (numero: string, arr: string, dep: string, total: number, more: Record<string, unknown> = {}) =>
  rec({ numero_fiche: `SEJ-${n + 1}`, numero_chambre: numero, date_arrivee: arr, date_depart: dep, formule: 'Nuitée complète', montant_total: total, statut: 'Soldé', ...more });
const work = (numero: string, date: string, type: string, statut: string, more: Record<string, unknown> = {}) =>
  rec({ numero_chambre: numero, date_menage: date, type_intervention: type, statut, ...more });

// 01/12 to 05/12: five nights.
const FROM = day('01/12/2026');
const TO = day('05/12/2026');

describe('rooms for sale night by night', () => {
  test.each<[string, ModuleRecord[], ModuleRecord[], number[]]>([
    ['two plain rooms', [room('CH-1'), room('CH-2')], [], [2, 2, 2, 2, 2]],
    ['a room in "Maintenance" since its control date of 03/12', [room('CH-1'), room('CH-2', { statut: 'Maintenance', date_maj: '03/12/2026' })], [], [2, 2, 1, 1, 1]],
    ['a room in "Maintenance" with no readable date: out all along', [room('CH-1'), room('CH-2', { statut: 'Maintenance', date_maj: '' })], [], [1, 1, 1, 1, 1]],
    ['a technical incident on 02/12 takes its night', [room('CH-1'), room('CH-2')], [work('ch-2', '02/12/2026', 'Dépannage clim/eau', 'Incident technique')], [2, 1, 2, 2, 2]],
    ['a maintenance intervention typed so', [room('CH-1'), room('CH-2')], [work('CH-1', '05/12/2026', 'Maintenance plomberie', 'En cours')], [2, 2, 2, 2, 1]],
    ['a repair done the same day leaves the room for sale', [room('CH-1'), room('CH-2')], [work('CH-2', '02/12/2026', 'Dépannage clim/eau', 'Chambre prête')], [2, 2, 2, 2, 2]],
    ['training housekeeping is not the hotel', [room('CH-1'), room('CH-2')], [work('CH-2', '02/12/2026', 'x', 'Incident technique', { est_formation: true })], [2, 2, 2, 2, 2]],
    ['a room created at 00:30 local on 04/12 (23:30 UTC the day before)', [room('CH-1'), room('CH-2', { cree_le: '2026-12-03T23:30:00.000Z' })], [], [1, 1, 1, 2, 2]],
    ['training rooms do not count', [room('CH-1'), room('CH-2', { est_formation: true })], [], [1, 1, 1, 1, 1]],
    // (Both examples: beside a real room, example rooms leave the figures.)
    ['an example room loaded on 04/12 stands for the nights before too', [room('CH-1', { est_exemple: true }), room('CH-2', { cree_le: '2026-12-04T10:00:00.000Z', est_exemple: true })], [], [2, 2, 2, 2, 2]],
  ])('%s', (_n, rooms, menage, expected) => {
    const f = periodFigures(rooms, [], FROM, TO, { menage });
    expect(f.disponiblesParNuit).toEqual(expected);
    expect(f.nuitsDisponibles).toBe(expected.reduce((s, x) => s + x, 0));
  });
});

describe('occupancy never passes 100 %', () => {
  const rooms = [room('CH-1'), room('CH-2', { statut: 'Maintenance', date_maj: '01/12/2026' })];
  test.each<[string, ModuleRecord[], { vendues: number; disponibles: number; parNuit: number[]; doubles: [string, string, number][] }]>([
    [
      'a double booking counts once and is reported',
      [stay('CH-1', '01/12/2026', '03/12/2026', 20000), stay('ch-1', '02/12/2026', '04/12/2026', 20000)],
      { vendues: 3, disponibles: 5, parNuit: [1, 1, 1, 0, 0], doubles: [['CH-1', '02/12/2026', 2]] },
    ],
    [
      'a guest in the room under maintenance: that night it was for sale',
      [stay('CH-2', '02/12/2026', '03/12/2026', 10000)],
      { vendues: 1, disponibles: 6, parNuit: [0, 1, 0, 0, 0], doubles: [] },
    ],
    [
      'a room missing from the rooms table, slept in',
      [stay('CH-9', '01/12/2026', '06/12/2026', 50000), stay('CH-1', '01/12/2026', '06/12/2026', 50000)],
      { vendues: 10, disponibles: 10, parNuit: [2, 2, 2, 2, 2], doubles: [] },
    ],
  ])('%s', (_n, stays, e) => {
    const f = periodFigures(rooms, stays, FROM, TO);
    expect([f.nuitsVendues, f.nuitsDisponibles, f.parNuit]).toEqual([e.vendues, e.disponibles, e.parNuit]);
    expect(f.doublesReservations.map((d) => [d.chambre, dayText(d.nuit), d.refs.length])).toEqual(e.doubles);
    expect(f.occupation).toBeLessThanOrEqual(1);
  });
});

describe('early departures count the nights stayed', () => {
  test.each<[string, Record<string, unknown>, number, number]>([
    ['closed on 03/12 in the morning: two nights of four', { statut: 'Clôturé', modifie_le: '2026-12-03T08:00:00.000Z' }, 2, 40000],
    ['closed at 00:30 local on 03/12 (23:30 UTC on 02/12): two nights', { statut: 'Clôturé', modifie_le: '2026-12-02T23:30:00.000Z' }, 2, 40000],
    ['closed on the arrival day: still its first night', { statut: 'Clôturé', modifie_le: '2026-12-01T15:00:00.000Z' }, 1, 40000],
    ['closed after its planned departure: the planned nights', { statut: 'Clôturé', modifie_le: '2026-12-09T08:00:00.000Z' }, 4, 40000],
    ['still open: the planned nights', { statut: 'En cours', modifie_le: '2026-12-02T08:00:00.000Z' }, 4, 40000],
  ])('%s', (_n, more, nights, revenue) => {
    const f = periodFigures([room('CH-1')], [stay('CH-1', '01/12/2026', '05/12/2026', 40000, more)], FROM, TO);
    expect([f.nuitsVendues, Math.round(f.recetteNuitees)]).toEqual([nights, revenue]);
  });

  test('still open past its planned departure: in house up to the hotel date', () => {
    const late = stay('CH-1', '01/12/2026', '03/12/2026', 20000, { statut: 'En cours' });
    expect(periodFigures([room('CH-1')], [late], FROM, TO, { today: day('04/12/2026') }).parNuit).toEqual([1, 1, 1, 1, 0]);
    expect(periodFigures([room('CH-1')], [late], FROM, TO).parNuit).toEqual([1, 1, 0, 0, 0]);
  });

  test('the example of a period by hand: occupancy, ADR, RevPAR, passages apart per day', () => {
    const rooms = [room('CH-1'), room('CH-2')];
    const stays = [
      stay('CH-1', '30/11/2026', '02/12/2026', 40000), // 2 nights, 1 inside: 20 000
      stay('CH-2', '01/12/2026', '04/12/2026', 30000), // 3 nights inside: 30 000
      stay('CH-1', '02/12/2026', '02/12/2026', 5000, { formule: 'Passage 2h–3h' }),
      stay('CH-2', '02/12/2026', '03/12/2026', 77000, { est_formation: true }),
    ];
    const f = periodFigures(rooms, stays, FROM, day('03/12/2026'));
    expect(f).toMatchObject({ jours: 3, chambres: 2, nuitsDisponibles: 6, nuitsVendues: 4, recetteNuitees: 50000, adr: 12500, passages: 1, recettePassages: 5000, parNuit: [2, 1, 1], passagesParJour: [0, 1, 0] });
    expect(f.revpar).toBeCloseTo(50000 / 6);
    expect(periodFigures(rooms, stays, day('03/12/2026'), FROM)).toMatchObject({ jours: 0, occupation: 0, adr: 0, revpar: 0 });
  });
});

test('the 30 nights ahead: open stays and standing reservations, each room once a night', () => {
  const rooms = [room('CH-1'), room('CH-2'), room('CH-3', { statut: 'Maintenance', date_maj: '' })];
  const stays = [stay('CH-1', '27/11/2026', '01/12/2026', 0, { statut: 'En cours' }), stay('CH-2', '28/11/2026', '02/12/2026', 0, { statut: 'Clôturé' })];
  const resas = [
    rec({ reference_resa: 'R1', numero_chambre: 'CH-2', date_arrivee: '30/11/2026', date_depart: '02/12/2026', statut: 'Confirmée' }),
    rec({ reference_resa: 'R2', numero_chambre: 'CH-1', date_arrivee: '30/11/2026', date_depart: '01/12/2026', statut: 'Honorée' }),
    rec({ reference_resa: 'R3', numero_chambre: 'CH-1', date_arrivee: '27/12/2026', date_depart: '05/01/2027', statut: 'Annulée' }),
    rec({ reference_resa: 'R4', numero_chambre: 'CH-1', date_arrivee: '27/12/2026', date_depart: '05/01/2027', statut: 'En attente' }),
  ];
  const f = forecast(rooms, stays, resas, day('29/11/2026'));
  expect(f.from).toBe(day('29/11/2026'));
  expect(f.parNuit).toHaveLength(30);
  expect(f.parNuit.slice(0, 4)).toEqual([1, 2, 1, 0]);
  expect(f.parNuit.slice(28)).toEqual([1, 1]);
  expect(f.parNuit.slice(4, 28).every((x) => x === 0)).toBe(true);
  expect(f.disponiblesParNuit.every((x) => x === 2)).toBe(true);
});

describe('the example records leave the figures once the hotel has its own', () => {
  const ex = { est_exemple: true };
  const exRooms = [room('CH-101', ex), room('CH-102', ex)];
  const exStay = stay('CH-101', '01/12/2026', '03/12/2026', 36000, ex);
  test.each<[string, ModuleRecord[], ModuleRecord[], ModuleRecord[], { vendues: number; disponibles: number; recette: number }]>([
    ['examples only: they illustrate the figures', exRooms, [exStay], [], { vendues: 2, disponibles: 10, recette: 36000 }],
    ['a real stay in an example room: the example stay goes, the example rooms stay rooms', exRooms, [exStay, stay('CH-102', '04/12/2026', '05/12/2026', 12000)], [], { vendues: 1, disponibles: 10, recette: 12000 }],
    ['real rooms: example rooms and stays go', [...exRooms, room('A-1'), room('A-2'), room('A-3')], [exStay], [], { vendues: 0, disponibles: 15, recette: 0 }],
    ['a real reservation is enough for the example stays to go', exRooms, [exStay], [rec({ numero_chambre: 'CH-101', date_arrivee: '10/12/2026', date_depart: '11/12/2026' })], { vendues: 0, disponibles: 10, recette: 0 }],
    ['training records are not the hotel\'s own', exRooms, [exStay, stay('CH-102', '04/12/2026', '05/12/2026', 12000, { est_formation: true })], [], { vendues: 2, disponibles: 10, recette: 36000 }],
  ])('%s', (_n, rooms, stays, reservations, expected) => {
    const f = periodFigures(rooms, stays, FROM, TO, { reservations });
    expect({ vendues: f.nuitsVendues, disponibles: f.nuitsDisponibles, recette: f.recetteNuitees }).toEqual(expected);
  });

  test('the nights ahead leave the example bookings out too', () => {
    const exResa = rec({ numero_chambre: 'CH-102', date_arrivee: '02/12/2026', date_depart: '04/12/2026', statut: 'Confirmée', est_exemple: true });
    const realResa = rec({ numero_chambre: 'CH-101', date_arrivee: '03/12/2026', date_depart: '04/12/2026', statut: 'Confirmée' });
    expect(forecast(exRooms, [], [exResa], FROM, 4).parNuit).toEqual([0, 1, 1, 0]);
    expect(forecast(exRooms, [], [exResa, realResa], FROM, 4).parNuit).toEqual([0, 0, 1, 0]);
  });
});
