import { afterEach, describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { computeFields } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { boardModel, boardRows, indexByRoom, layRow, placeBar } from './board';
import { dayOf, dayText, localToday, mondayOf, nightsBetween } from './days';
import { collide, occupationsOf, overlapsWith, toOccupation, type Occupation } from './occupancy';
import { cashOn, todayFigures } from './today';
import { clashesOf, overlapSentence } from './overlapGuard';
import { withSuggestedNights } from './nights';

let n = 0;
function rec(fields: Record<string, unknown>): ModuleRecord {
  n += 1;
  return {
    id: `r${n}`,
    op_uuid: `op${n}`,
    version_enregistrement: 1,
    cree_le: '',
    modifie_le: '',
    est_exemple: false,
    est_formation: false,
    ...fields,
  };
}
const stay = (arr: string, dep: string, more: Record<string, unknown> = {}) =>
  toOccupation('sejour', rec({ numero_chambre: 'CH-101', date_arrivee: arr, date_depart: dep, formule: 'Nuitée complète', statut: 'En cours', ...more }))!;
const passage = (d: string) => stay(d, d, { formule: 'Passage 2h–3h' });
const resa = (arr: string, dep: string, more: Record<string, unknown> = {}) =>
  toOccupation('reservation', rec({ numero_chambre: 'CH-101', date_arrivee: arr, date_depart: dep, statut: 'Confirmée', ...more }))!;

/** The example records as the store holds them after loading. */
function examples(table: string): ModuleRecord[] {
  const m = MODULES.find((x) => x.table === table)!;
  return m.exemples.map((e, i) => rec({ ...computeFields(m, e), id: `ex-${m.id}-${i + 1}`, est_exemple: true }));
}
const EXAMPLES = {
  chambres: examples('chambres_hotel'),
  sejours: examples('sejours_passages'),
  reservations: examples('reservations_hotel'),
  caisse: examples('caisse_reception'),
};
const day = (t: string) => dayOf(t)!;

describe('days', () => {
  test.each([
    ['28/11/2026', '30/11/2026', 2],
    ['30/11/2026', '02/12/2026', 2],
    ['31/12/2026', '01/01/2027', 1],
    ['28/02/2027', '01/03/2027', 1],
    ['28/02/2028', '01/03/2028', 2],
    ['29/11/2026', '29/11/2026', 0],
    ['30/11/2026', '29/11/2026', -1],
    ['31/02/2026', '01/03/2026', null],
    ['', '01/03/2026', null],
  ])('nights from %s to %s: %s', (a, d, nights) => {
    expect(nightsBetween(a, d)).toBe(nights);
  });

  test('day numbers round-trip and weeks start on Monday', () => {
    for (const t of ['29/02/2028', '01/01/1970', '31/12/2099', '29/11/2026']) expect(dayText(day(t))).toBe(t);
    expect(dayText(mondayOf(day('29/11/2026')))).toBe('23/11/2026'); // a Sunday
    expect(dayText(mondayOf(day('30/11/2026')))).toBe('30/11/2026');
    expect(dayText(mondayOf(day('03/01/2027')))).toBe('28/12/2026');
  });

  describe('today is the local calendar day, either side of midnight', () => {
    const tz = process.env.TZ;
    afterEach(() => {
      if (tz === undefined) delete process.env.TZ;
      else process.env.TZ = tz;
    });
    // Ahead of and behind UTC: reading the UTC date instead of the local one fails in both.
    test.each(['Africa/Brazzaville', 'America/Port-au-Prince', 'UTC'])('%s', (zone) => {
      process.env.TZ = zone;
      expect(dayText(localToday(new Date(2026, 10, 29, 23, 59, 59)))).toBe('29/11/2026');
      expect(dayText(localToday(new Date(2026, 10, 30, 0, 0, 1)))).toBe('30/11/2026');
      expect(dayText(localToday(new Date(2026, 11, 31, 23, 30)))).toBe('31/12/2026');
      expect(dayText(localToday(new Date(2027, 0, 1, 0, 30)))).toBe('01/01/2027');
    });
  });
});

describe('overlap of two records of the same room', () => {
  test.each<[string, Occupation, Occupation, boolean]>([
    ['back-to-back stays', stay('28/11/2026', '30/11/2026'), stay('30/11/2026', '02/12/2026'), false],
    ['one shared night', stay('28/11/2026', '30/11/2026'), stay('29/11/2026', '01/12/2026'), true],
    ['inside the other', stay('01/12/2026', '10/12/2026'), resa('03/12/2026', '04/12/2026'), true],
    ['across the month end', stay('29/11/2026', '01/12/2026'), resa('30/11/2026', '02/12/2026'), true],
    ['across the year end', stay('30/12/2026', '01/01/2027'), resa('31/12/2026', '02/01/2027'), true],
    ['back-to-back on new year', stay('30/12/2026', '01/01/2027'), resa('01/01/2027', '02/01/2027'), false],
    ['29/02 held by a stay over the end of February', stay('28/02/2028', '01/03/2028'), resa('29/02/2028', '01/03/2028'), true],
    ['1 March after a February stay', stay('28/02/2028', '01/03/2028'), resa('01/03/2028', '02/03/2028'), false],
    ['two passages the same day', passage('29/11/2026'), passage('29/11/2026'), false],
    ['passage during a stay', passage('29/11/2026'), stay('28/11/2026', '30/11/2026'), true],
    ['passage on a stay arrival day', passage('28/11/2026'), stay('28/11/2026', '30/11/2026'), false],
    ['passage on a stay departure day', passage('30/11/2026'), stay('28/11/2026', '30/11/2026'), false],
    ['a same-day reservation is a passage', resa('29/11/2026', '29/11/2026'), passage('29/11/2026'), false],
    ['a night formula leaving on its arrival day still holds that night', stay('29/11/2026', '29/11/2026'), resa('29/11/2026', '30/11/2026'), true],
    ['passage formula with a later date', stay('29/11/2026', '30/11/2026', { formule: 'Passage 2h–3h' }), stay('29/11/2026', '30/11/2026', { formule: 'Demi-journée' }), false],
    ['another room', stay('28/11/2026', '30/11/2026'), stay('28/11/2026', '30/11/2026', { numero_chambre: 'CH-102' }), false],
    ['same room typed differently', stay('28/11/2026', '30/11/2026'), resa('29/11/2026', '30/11/2026', { numero_chambre: ' ch-101' }), true],
    ['no room', stay('28/11/2026', '30/11/2026', { numero_chambre: '' }), stay('28/11/2026', '30/11/2026', { numero_chambre: '' }), false],
  ])('%s', (_name, a, b, expected) => {
    expect(collide(a, b)).toBe(expected);
    expect(collide(b, a)).toBe(expected);
  });

  test('only active records block, and never the record itself', () => {
    const candidate = resa('29/11/2026', '01/12/2026');
    const others = [
      candidate,
      resa('29/11/2026', '30/11/2026', { statut: 'Annulée' }),
      resa('29/11/2026', '30/11/2026', { statut: 'Honorée' }),
      stay('29/11/2026', '30/11/2026', { statut: 'Clôturé' }),
      stay('30/11/2026', '02/12/2026', { statut: 'Acompte', numero_fiche: 'SEJ-1' }),
    ];
    expect(overlapsWith(candidate, others).map((o) => o.ref)).toEqual(['SEJ-1']);
  });
});

describe('the example day', () => {
  test('29/11/2026: one departure (the passage), three in house, CH-102 and CH-205 free tonight', () => {
    const f = todayFigures(EXAMPLES, day('29/11/2026'));
    expect(f.arrivees).toEqual([]);
    expect(f.departs.map((o) => o.ref)).toEqual(['SEJ-NRV-102']);
    expect(f.enMaison.map((o) => o.ref)).toEqual(['SEJ-NRV-103', 'SEJ-NRV-102', 'SEJ-NRV-101']);
    expect(f.chambresLibres.map((r) => r.numero_chambre)).toEqual(['CH-102', 'CH-205']);
    expect(f.caisse.lignes).toEqual([{ mode: 'MTN Mobile Money', entrees: 6500, sorties: 0, net: 6500, nb: 1 }]);
  });

  test('30/11/2026: two departures due and the passage of the 29th still open, late; it keeps CH-102 tonight', () => {
    const f30 = todayFigures(EXAMPLES, day('30/11/2026'));
    expect(f30.departs.map((o) => o.ref)).toEqual(['SEJ-NRV-103', 'SEJ-NRV-102', 'SEJ-NRV-101']);
    expect(f30.retards.map((o) => o.ref)).toEqual(['SEJ-NRV-102']);
    expect(f30.chambresLibres.map((r) => r.numero_chambre)).toEqual(['CH-101', 'CH-201', 'CH-205']);
  });

  test('once the example stays are closed: 01/12 the business guest arrives and CH-201 is taken again; a cancelled arrival frees it; a room in maintenance is never free', () => {
    const sejours = EXAMPLES.sejours.map((r) => ({ ...r, statut: 'Clôturé' }));
    const f1 = todayFigures({ ...EXAMPLES, sejours }, day('01/12/2026'));
    expect(f1.arrivees.map((o) => o.ref)).toEqual(['RES-NRV-201']);
    expect(f1.enMaison).toEqual([]);
    expect(f1.chambresLibres.map((r) => r.numero_chambre)).toEqual(['CH-101', 'CH-102', 'CH-205']);
    const reservations = EXAMPLES.reservations.map((r) => (r.reference_resa === 'RES-NRV-201' ? { ...r, statut: 'Annulée' } : r));
    const chambres = EXAMPLES.chambres.map((r) => (r.numero_chambre === 'CH-205' ? { ...r, statut: 'Maintenance' } : r));
    const f = todayFigures({ ...EXAMPLES, sejours, reservations, chambres }, day('01/12/2026'));
    expect(f.arrivees).toEqual([]);
    expect(f.chambresLibres.map((r) => r.numero_chambre)).toEqual(['CH-101', 'CH-102', 'CH-201']);
  });

  test('a half-day leaving on its arrival day leaves the room free tonight; a night formula doing so keeps its night, flagged', () => {
    const s = (formule: string) => rec({ numero_fiche: 'SEJ-X', numero_chambre: 'CH-101', date_arrivee: '02/12/2026', date_depart: '02/12/2026', formule, statut: 'En cours' });
    const half = todayFigures({ ...EXAMPLES, sejours: [s('Demi-journée')], reservations: [] }, day('02/12/2026'));
    expect([half.departs.map((o) => o.ref), half.enMaison.map((o) => o.ref), half.arrivees]).toEqual([['SEJ-X'], ['SEJ-X'], []]);
    expect(half.chambresLibres.map((r) => r.numero_chambre)).toContain('CH-101');
    const night = todayFigures({ ...EXAMPLES, sejours: [s('Nuitée complète')], reservations: [] }, day('02/12/2026'));
    expect(night.arrivees.map((o) => [o.ref, o.passage, o.dateError])).toEqual([['SEJ-X', false, "Nuitée complète : la date de sortie doit suivre la date d'entrée"]]);
    expect(night.chambresLibres.map((r) => r.numero_chambre)).not.toContain('CH-101');
  });

  test('training records are not counted', () => {
    const sejours = [rec({ numero_fiche: 'SEJ-F', numero_chambre: 'CH-102', date_arrivee: '29/11/2026', date_depart: '30/11/2026', formule: 'Nuitée complète', statut: 'En cours', est_formation: true })];
    const f = todayFigures({ ...EXAMPLES, sejours }, day('29/11/2026'));
    expect(f.enMaison).toEqual([]);
    expect(f.chambresLibres.map((r) => r.numero_chambre)).toContain('CH-102');
  });
});

describe('cash per payment method', () => {
  test('incoming entries and extras, outgoing expenses and charges, net per method, other days left out', () => {
    const mv = (type: string, mode: string, montant: unknown, date = '28/11/2026') =>
      rec({ type_mouvement: type, mode_paiement: mode, montant_mvt: montant, date_mvt: date, statut: 'Validé' });
    const rows = [
      ...EXAMPLES.caisse,
      mv('Entrée', 'Wave', 10000),
      mv('Sortie', 'Wave', 2500),
      mv('Extra bar / petit-déj', 'Espèces', '3000'),
      mv('Entrée', 'Espèces', 99999, '27/11/2026'),
      mv('Entrée', '', 700),
    ];
    const c = cashOn(rows, day('28/11/2026'));
    expect(c.lignes).toEqual([
      { mode: 'Espèces', entrees: 121000, sorties: 24000, net: 97000, nb: 3 },
      { mode: 'Wave', entrees: 10000, sorties: 2500, net: 7500, nb: 2 },
      { mode: 'Non précisé', entrees: 700, sorties: 0, net: 700, nb: 1 },
    ]);
    expect(c.total).toEqual({ mode: 'Total', entrees: 131700, sorties: 26500, net: 105200, nb: 6 });
  });
});

describe('room board', () => {
  const from = day('23/11/2026');
  const occ = occupationsOf(EXAMPLES.sejours, EXAMPLES.reservations);

  test('rows are the rooms in number order, then room numbers found only in bookings', () => {
    const extra = occupationsOf([rec({ numero_fiche: 'SEJ-Z', numero_chambre: 'CH-999', date_arrivee: '24/11/2026', date_depart: '25/11/2026', statut: 'En cours' })], []);
    const rooms = [...EXAMPLES.chambres, rec({ numero_chambre: 'CH-10', statut: 'Libre & prête' })];
    const rows = boardRows(rooms, indexByRoom([...occ, ...extra]));
    expect(rows.map((r) => r.label)).toEqual(['CH-10', 'CH-101', 'CH-102', 'CH-201', 'CH-205', 'CH-999']);
    expect(rows[5].room).toBeUndefined();
  });

  test('bars run from the middle of the arrival day to the middle of the departure day; a passage sits in its day', () => {
    const index = indexByRoom(occ);
    const model = boardModel(boardRows(EXAMPLES.chambres, index), index, from, 14);
    const bars = Object.fromEntries(model.rows.map((r) => [r.label, r.bars.map((b) => [b.occupation.ref, b.left, b.right, b.lane])]));
    expect(bars['CH-201']).toEqual([
      ['SEJ-NRV-101', 4.5, 7.5, 0],
      ['RES-NRV-201', 8.5, 11.5, 0],
    ]);
    expect(bars['CH-102']).toEqual([['SEJ-NRV-102', 6.2, 6.8, 0]]);
    expect(bars['CH-205']).toEqual([['RES-NRV-202', 12.5, 13.5, 0]]);
    expect(model.days).toHaveLength(14);
  });

  test('bars are clipped to the window and marked as going on; overlapping bars take separate lanes', () => {
    const long = stay('20/11/2026', '10/12/2026');
    expect(placeBar(long, from, 14)).toMatchObject({ left: 0, right: 14, suiteAvant: true, suiteApres: true });
    expect(placeBar(stay('10/11/2026', '23/11/2026'), from, 14)).toMatchObject({ left: 0, right: 0.5, suiteAvant: true });
    expect(placeBar(stay('01/11/2026', '22/11/2026'), from, 14)).toBeNull();
    expect(placeBar(stay('07/12/2026', '08/12/2026'), from, 14)).toBeNull();
    const { bars, lanes } = layRow([stay('24/11/2026', '26/11/2026'), resa('25/11/2026', '27/11/2026'), stay('26/11/2026', '28/11/2026')], from, 14);
    expect(bars.map((b) => b.lane)).toEqual([0, 1, 0]);
    expect(lanes).toBe(2);
  });

  test('cancelled and honoured reservations are not drawn; closed stays are', () => {
    const index = indexByRoom([resa('24/11/2026', '25/11/2026', { statut: 'Annulée' }), resa('24/11/2026', '25/11/2026', { statut: 'Honorée' }), stay('24/11/2026', '25/11/2026', { statut: 'Clôturé' })]);
    expect(index.get('ch-101')?.map((o) => `${o.kind} ${o.statut}`)).toEqual(['sejour Clôturé']);
  });
});

describe('overlap guard of the forms', () => {
  const newResa = (fields: Record<string, unknown>) => ({ numero_chambre: 'CH-101', date_arrivee: '29/11/2026', date_depart: '30/11/2026', statut: 'Confirmée', ...fields });
  test.each<[string, string, Record<string, unknown>, string[]]>([
    ['a new reservation on a night of a stay names the stay', 'reservations_hotel', newResa({}), ['SEJ-NRV-103']],
    ['arriving the day the stay leaves, staying into the next booking', 'reservations_hotel', newResa({ date_arrivee: '30/11/2026', date_depart: '03/12/2026' }), ['RES-NRV-203']],
    ['the stay edited in place does not clash with itself', 'sejours_passages', { ...EXAMPLES.sejours[2] }, []],
    ['a passage in a free room', 'sejours_passages', { numero_chambre: 'CH-205', date_arrivee: '29/11/2026', date_depart: '29/11/2026', formule: 'Passage 2h–3h' }, []],
    ['another module is never checked', 'caisse_reception', newResa({}), []],
    ['a cancelled reservation holds nothing, so warns of nothing', 'reservations_hotel', newResa({ statut: 'Annulée' }), []],
    ['a stay saved as closed neither', 'sejours_passages', newResa({ statut: 'Clôturé', formule: 'Nuitée complète' }), []],
  ])('%s', (_n, table, record, refs) => {
    expect(clashesOf(table, record, EXAMPLES.sejours, EXAMPLES.reservations).map((o) => o.ref)).toEqual(refs);
  });

  test('the reservation being turned into a stay is not a clash; the sentence names the other record', () => {
    const stay = { numero_chambre: 'CH-201', date_arrivee: '01/12/2026', date_depart: '04/12/2026', formule: 'Séjour affaires' };
    const [clash] = clashesOf('sejours_passages', stay, EXAMPLES.sejours, EXAMPLES.reservations);
    expect(overlapSentence(clash)).toMatch(/^La chambre CH-201 est déjà prise du 01\/12\/2026 au 04\/12\/2026 par la réservation RES-NRV-201 \(.+\)\.$/);
    expect(clashesOf('sejours_passages', stay, EXAMPLES.sejours, EXAMPLES.reservations, false, 'ex-module3-1')).toEqual([]);
  });

  test('training records only meet training records', () => {
    const training = EXAMPLES.sejours.map((r) => ({ ...r, est_formation: true }));
    expect(clashesOf('reservations_hotel', newResa({}), training, [], false)).toEqual([]);
    expect(clashesOf('reservations_hotel', newResa({}), training, [], true).map((o) => o.ref)).toEqual(['SEJ-NRV-103']);
  });
});

describe('nights suggested from the dates', () => {
  const sejours = MODULES.find((m) => m.table === 'sejours_passages')!;
  const base = { date_arrivee: '28/02/2028', date_depart: '01/03/2028', formule: 'Nuitée complète', quantite: '', prix_unitaire: 18000 };
  test.each<[string, string, Record<string, unknown>, unknown]>([
    ['departure changed, over 29/02', 'date_depart', base, 2],
    ['arrival changed, over the new year', 'date_arrivee', { ...base, date_arrivee: '31/12/2026', date_depart: '02/01/2027' }, 2],
    ['switched to a night formula', 'formule', { ...base, formule: 'Week-end' }, 2],
    ['a passage keeps its slots', 'date_depart', { ...base, formule: 'Passage 2h–3h', quantite: 1 }, 1],
    ['departure on the arrival day', 'date_depart', { ...base, date_depart: '28/02/2028', quantite: 3 }, 3],
    ['a date still being typed', 'date_depart', { ...base, date_depart: '01/03/20', quantite: 3 }, 3],
    ['another field typed by hand', 'quantite', { ...base, quantite: 5 }, 5],
  ])('%s', (_n, key, values, quantite) => {
    expect(withSuggestedNights(sejours, key, values).quantite).toBe(quantite);
  });

  test('the total follows the suggestion; other modules are left alone', () => {
    expect(withSuggestedNights(sejours, 'date_depart', base as Record<string, unknown>).montant_total).toBe(36000);
    const resa = MODULES.find((m) => m.table === 'reservations_hotel')!;
    expect(withSuggestedNights(resa, 'date_depart', base)).toBe(base);
  });
});
