import { describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { boardModel, boardRows, dateErrors, indexByRoom } from './board';
import { dayOf } from './days';
import { findRoom } from './guestFlow';
import { readBookings, withRoomNames } from './occupancy';
import { clashesOf, overlapSentence } from './overlapGuard';
import { todayFigures, type FrontDeskTables } from './today';

let n = 0;
function rec(fields: Record<string, unknown>): ModuleRecord {
  n += 1;
  return { id: `x${n}`, op_uuid: `op${n}`, version_enregistrement: 1, cree_le: '', modifie_le: '', est_exemple: false, est_formation: false, ...fields };
}
const room = (numero: string, statut = 'Libre & prête') => rec({ numero_chambre: numero, statut });
const stay = (ref: string, numero: string, arr: string, dep: string, more: Record<string, unknown> = {}) =>
  rec({ numero_fiche: ref, numero_chambre: numero, client_nom: `Client ${ref}`, date_arrivee: arr, date_depart: dep, formule: 'Nuitée complète', statut: 'En cours', ...more });
const resa = (ref: string, numero: string, arr: string, dep: string, more: Record<string, unknown> = {}) =>
  rec({ reference_resa: ref, numero_chambre: numero, client_nom: `Client ${ref}`, date_arrivee: arr, date_depart: dep, statut: 'Confirmée', ...more });

const ROOMS = [room('CH-1'), room('CH-2'), room('CH-3')];
const TODAY = dayOf('10/12/2026')!;
const tables = (t: Partial<FrontDeskTables>): FrontDeskTables => ({ chambres: ROOMS, sejours: [], reservations: [], caisse: [], ...t });
const refs = (list: readonly { ref: string }[]) => list.map((o) => o.ref);

describe('late departures stay in house until "Départ"', () => {
  const sejours = [
    stay('S-LATE', 'CH-1', '07/12/2026', '09/12/2026'),
    stay('S-DUE', 'CH-2', '08/12/2026', '10/12/2026'),
    stay('S-GONE', 'CH-3', '05/12/2026', '09/12/2026', { statut: 'Clôturé' }),
    stay('P-LATE', 'CH-3', '09/12/2026', '09/12/2026', { formule: 'Passage 2h–3h' }),
  ];
  const f = todayFigures(tables({ sejours }), TODAY);

  test('listed as departures and in house; they hold their rooms tonight, a departure due today does not', () => {
    expect(refs(f.departs)).toEqual(['S-LATE', 'S-DUE', 'P-LATE']);
    expect(refs(f.retards)).toEqual(['S-LATE', 'P-LATE']);
    expect(refs(f.enMaison)).toEqual(['S-LATE', 'S-DUE', 'P-LATE']);
    expect(f.chambresLibres.map((r) => r.numero_chambre)).toEqual(['CH-2']);
  });

  test.each<[string, string, string, string[]]>([
    ['tonight in the late room', 'CH-1', '10/12/2026', ['S-LATE']],
    ['tomorrow in the late room: not yet held', 'CH-1', '11/12/2026', []],
    ['tonight in the room left today', 'CH-2', '10/12/2026', []],
    ['tonight after the closed stay, beside the late passage', 'CH-3', '10/12/2026', ['P-LATE']],
  ])('the overlap guard, a reservation %s', (_n, numero, arr, expected) => {
    const next = String(Number(arr.slice(0, 2)) + 1).padStart(2, '0') + arr.slice(2);
    const clashes = clashesOf('reservations_hotel', resa('NEW', numero, arr, next), sejours, [], false, undefined, TODAY);
    expect(refs(clashes)).toEqual(expected);
  });

  test('the guard names the late stay as such; without the hotel date it sees no late stay', () => {
    const [clash] = clashesOf('reservations_hotel', resa('NEW', 'CH-1', '10/12/2026', '11/12/2026'), sejours, [], false, undefined, TODAY);
    expect(overlapSentence(clash)).toBe('La chambre CH-1 est déjà prise du 07/12/2026 au 09/12/2026 par le séjour S-LATE (Client S-LATE), toujours en maison (départ en retard).');
    expect(clashesOf('reservations_hotel', resa('NEW', 'CH-1', '10/12/2026', '11/12/2026'), sejours, [])).toEqual([]);
  });

  test('the board draws the late stay on to tonight', () => {
    const occ = readBookings(sejours, [], false, TODAY).occupations;
    const index = indexByRoom(occ);
    const model = boardModel(boardRows(ROOMS, index), index, dayOf('07/12/2026')!, 7);
    const ch1 = model.rows.find((r) => r.label === 'CH-1')!;
    expect(ch1.bars.map((b) => [b.occupation.ref, b.left, b.right, b.tone])).toEqual([['S-LATE', 0.5, 4.5, 'fd-sejour fd-st-en-cours fd-retard']]);
  });
});

describe("the day's arrivals and the guests who did not come", () => {
  test('honoured reservations leave the arrivals (their stays count, once), walk-ins count, passages do not; past arrivals are "Non présenté ?"', () => {
    const reservations = [
      resa('R-DUE', 'CH-1', '10/12/2026', '11/12/2026'),
      resa('R-DONE', 'CH-2', '10/12/2026', '12/12/2026', { statut: 'Honorée' }),
      resa('R-LATE', 'CH-3', '09/12/2026', '11/12/2026', { statut: 'Arrhes reçues' }),
      resa('R-NOSHOW', 'CH-1', '08/12/2026', '09/12/2026', { statut: 'Non présentée' }),
      resa('R-OFF', 'CH-2', '09/12/2026', '10/12/2026', { statut: 'Annulée' }),
    ];
    const sejours = [
      stay('S-FROM-RESA', 'CH-2', '10/12/2026', '12/12/2026'),
      stay('S-WALKIN', 'CH-3', '10/12/2026', '11/12/2026'),
      stay('P-TODAY', 'CH-1', '10/12/2026', '10/12/2026', { formule: 'Demi-journée' }),
    ];
    const f = todayFigures(tables({ sejours, reservations }), TODAY);
    expect(refs(f.arrivees)).toEqual(['R-DUE', 'S-FROM-RESA', 'S-WALKIN']);
    expect(refs(f.nonPresentes)).toEqual(['R-LATE']);
  });

  test('a reservation whose guest did not come holds its room until it is marked "Non présentée"', () => {
    const waiting = resa('R-LATE', 'CH-1', '09/12/2026', '12/12/2026', { statut: 'Arrhes reçues' });
    const free = (r: ModuleRecord) => todayFigures(tables({ reservations: [r] }), TODAY).chambresLibres.map((c) => c.numero_chambre);
    expect(free(waiting)).toEqual(['CH-2', 'CH-3']);
    expect(free({ ...waiting, statut: 'Non présentée' })).toEqual(['CH-1', 'CH-2', 'CH-3']);
  });
});

describe('rooms are followed by their record', () => {
  test('a booking without a room takes one of the free rooms of its nights and has its own line on the board', () => {
    const reservations = [resa('R-NOROOM', '', '09/12/2026', '12/12/2026'), resa('R-CH3', 'CH-3', '10/12/2026', '11/12/2026')];
    const f = todayFigures(tables({ reservations }), TODAY);
    expect([f.chambresLibres.map((r) => r.numero_chambre), refs(f.sansChambre), f.libresCeSoir]).toEqual([['CH-1', 'CH-2'], ['R-NOROOM'], 1]);
    const index = indexByRoom(readBookings([], reservations, false, TODAY).occupations);
    const rows = boardModel(boardRows(ROOMS, index), index, dayOf('07/12/2026')!, 7).rows;
    expect(rows.map((r) => [r.label, refs(r.bars.map((b) => b.occupation))])).toEqual([
      ['CH-1', []],
      ['CH-2', []],
      ['CH-3', ['R-CH3']],
      ['Sans chambre', ['R-NOROOM']],
    ]);
  });

  test('"ch-1 " typed on a stay is the room "CH-1" in the lists, on the board, for its status', () => {
    const sejours = [stay('S-LOWER', ' ch-1 ', '09/12/2026', '12/12/2026')];
    const f = todayFigures(tables({ sejours }), TODAY);
    expect(f.enMaison.map((o) => o.room)).toEqual(['CH-1']);
    expect(f.chambresLibres.map((r) => r.numero_chambre)).toEqual(['CH-2', 'CH-3']);
    const index = indexByRoom(withRoomNames(readBookings(sejours, []).occupations, ROOMS));
    expect(boardRows(ROOMS, index).map((r) => r.label)).toEqual(['CH-1', 'CH-2', 'CH-3']);
    expect(findRoom(ROOMS, 'ch -1')?.numero_chambre).toBe('CH-1');
  });
});

describe('dates the program cannot read are shown, never left out', () => {
  test('an unreadable arrival is listed apart; a night stay leaving before it arrives is drawn on its first night and flagged', () => {
    const reservations = [resa('R-BAD', 'CH-1', '31/02/2026', '02/03/2026')];
    const sejours = [stay('S-BACK', 'CH-2', '10/12/2026', '08/12/2026'), stay('S-NODATE', 'CH-3', '10/12/2026', '')];
    const f = todayFigures(tables({ sejours, reservations }), TODAY);
    expect(f.illisibles.map((u) => [u.ref, u.dateError])).toEqual([['R-BAD', 'Arrivée prévue illisible « 31/02/2026 »']]);
    expect(f.chambresLibres.map((r) => r.numero_chambre)).toEqual(['CH-1']);
    const b = readBookings(sejours, reservations, false, TODAY);
    expect(dateErrors(b.unplaced, b.occupations).map((e) => [e.ref, e.message, e.drawn])).toEqual([
      ['R-BAD', 'Arrivée prévue illisible « 31/02/2026 »', false],
      ['S-BACK', "Date sortie avant l'arrivée", true],
      ['S-NODATE', 'Date sortie manquante', true],
    ]);
  });
});
