import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { readRecord, upsertRecord } from '../store/records';
import { freshDatabase, rawJournal } from '../store/testing';
import { setRemoteBackend } from '../store/source';
import { dayOf } from './days';
import { afterSave, beforeSave, type SaveContext } from './saveSteps';
import { checksIn, dirtyRoomWarning, readiness, readinessText, roomLeft, roomStatusAfter, unknownRoomRefusal } from './rooms';

const TODAY = dayOf('03/12/2026')!;
const room = (numero: string, statut = 'Libre & prête', extra: Partial<ModuleRecord> = {}) =>
  ({ id: `c-${numero}`, numero_chambre: numero, statut, est_formation: false, ...extra }) as ModuleRecord;
const HOTEL = [room('CH-102'), room('CH-101'), room('CH-205', 'À nettoyer'), room('CH-201', 'Maintenance', { est_exemple: true }), room('T-1', 'Libre & prête', { est_formation: true })];

describe('a stay or a reservation names a room that exists', () => {
  test.each<[string, string, boolean, string | null]>([
    ['the room as written', 'CH-101', false, null],
    ['another case and spaces', ' ch-101 ', false, null],
    ['an example room counts', 'CH-201', false, null],
    ['left empty: the required check says it', '  ', false, null],
    ['a short number: refused, the likeliest first, then every room in order', '101', false, "La chambre « 101 » n'existe pas dans Chambres et tarifs. Vouliez-vous dire CH-101 ? Chambres : CH-101, CH-102, CH-201, CH-205."],
    ['no room close to it', 'Suite', false, "La chambre « Suite » n'existe pas dans Chambres et tarifs. Chambres : CH-101, CH-102, CH-201, CH-205."],
    ['many close ones are not guessed', 'CH', false, "La chambre « CH » n'existe pas dans Chambres et tarifs. Chambres : CH-101, CH-102, CH-201, CH-205."],
    ['a training room is none of the hotel\'s', 'T-1', false, "La chambre « T-1 » n'existe pas dans Chambres et tarifs. Chambres : CH-101, CH-102, CH-201, CH-205."],
    ['in training, training rooms only', 'CH-101', true, "La chambre « CH-101 » n'existe pas dans Chambres et tarifs. Chambres : T-1."],
    ['in training, its own room', 't-1', true, null],
  ])('%s', (_name, typed, training, expected) => {
    expect(unknownRoomRefusal(typed, HOTEL, training)).toBe(expected);
  });

  test('a hotel without rooms says to create one; a long list is cut with its count', () => {
    expect(unknownRoomRefusal('101', [])).toBe("La chambre « 101 » n'existe pas dans Chambres et tarifs, qui ne compte encore aucune chambre : créez d'abord la chambre.");
    const many = Array.from({ length: 45 }, (_, i) => room(`CH-${i + 1}`));
    expect(unknownRoomRefusal('X', many)).toMatch(/ CH-39, CH-40… \(45 chambres\)\.$/);
  });
});

describe('rooms free tonight, ready or to clean', () => {
  const free = (ready: number, dirty: number) => [
    ...Array.from({ length: ready }, (_, i) => room(`P-${i}`, i % 2 ? 'Réservée' : 'Libre & prête')),
    ...Array.from({ length: dirty }, (_, i) => room(`S-${i}`, 'À nettoyer')),
  ];
  test.each<[number, number, number, string]>([
    [2, 1, 0, '2 prêtes, 1 à nettoyer'],
    [1, 0, 0, '1 prête, 0 à nettoyer'],
    [0, 3, 0, '0 prête, 3 à nettoyer'],
    // Bookings without a room take a ready room first, so the two still add up to the rooms left.
    [2, 1, 1, '1 prête, 1 à nettoyer'],
    [1, 2, 2, '0 prête, 1 à nettoyer'],
    [1, 1, 5, '0 prête, 0 à nettoyer'],
  ])('%s ready and %s to clean, %s without a room: %s', (ready, dirty, unassigned, expected) => {
    expect(readinessText(readiness(free(ready, dirty), unassigned))).toBe(expected);
  });
});

describe('checking in and out', () => {
  const stay = { numero_chambre: 'CH-205', date_arrivee: '03/12/2026', date_depart: '05/12/2026', formule: 'Nuitée complète', statut: 'En cours' };
  test.each<[string, Record<string, unknown>, Record<string, unknown> | undefined, boolean]>([
    ['a new stay arriving today', stay, undefined, true],
    ['a new stay arrived yesterday, leaving today', { ...stay, date_arrivee: '02/12/2026', date_depart: '03/12/2026' }, undefined, true],
    ['a new stay arriving tomorrow', { ...stay, date_arrivee: '04/12/2026' }, undefined, false],
    ['a stay already past', { ...stay, date_arrivee: '28/11/2026', date_depart: '30/11/2026' }, undefined, false],
    ['a closed stay', { ...stay, statut: 'Clôturé' }, undefined, false],
    ['an edit of a stay in house', { ...stay, telephone: '06' }, stay, false],
    ['the guest moved to another room', { ...stay, numero_chambre: 'CH-101' }, stay, true],
    ['a booking moved to today', stay, { ...stay, date_arrivee: '05/12/2026', date_depart: '06/12/2026' }, true],
  ])('%s', (_name, record, stored, expected) => {
    expect(checksIn(record, stored, TODAY)).toBe(expected);
    expect(dirtyRoomWarning(record, stored, HOTEL, TODAY) !== null).toBe(expected && record.numero_chambre === 'CH-205');
  });

  test.each<[string, Record<string, unknown>, Record<string, unknown> | undefined, string | null]>([
    ['a new stay', stay, undefined, null],
    ['an edit in the same room, another case', { ...stay, numero_chambre: 'ch-205 ', telephone: '06' }, stay, null],
    ['the guest in house moved to another room', { ...stay, numero_chambre: 'CH-101' }, stay, 'CH-205'],
    ['moved and closed at once', { ...stay, numero_chambre: 'CH-101', statut: 'Clôturé' }, stay, 'CH-205'],
    ['a booking not yet in house moved', { ...stay, numero_chambre: 'CH-101' }, { ...stay, date_arrivee: '04/12/2026' }, null],
    ['a closed stay moved', { ...stay, numero_chambre: 'CH-101' }, { ...stay, statut: 'Clôturé' }, null],
  ])('the room left: %s', (_name, record, stored, expected) => {
    expect(roomLeft(record, stored, TODAY)).toBe(expected);
  });

  test('the warning names the room as the hotel writes it', () => {
    expect(dirtyRoomWarning({ ...stay, numero_chambre: 'ch-205' }, undefined, HOTEL, TODAY)).toBe(
      "La chambre CH-205 est « À nettoyer » : le ménage n'y est pas encore fait. Installer le client quand même ?",
    );
  });

  test.each<[string, string, string | null]>([
    ['Libre & prête', 'Occupée', 'Occupée'],
    ['À nettoyer', 'Occupée', 'Occupée'],
    ['Occupée', 'À nettoyer', 'À nettoyer'],
    ['Occupée', 'Occupée', null],
    ['Maintenance', 'Occupée', null],
    ['Maintenance', 'À nettoyer', null],
  ])('a room %s asked to become %s: %s', (now, asked, expected) => {
    expect(roomStatusAfter(room('CH-1', now), asked)).toBe(expected);
  });
});

describe('the save steps of the stay and reservation forms', () => {
  beforeEach(freshDatabase);
  const today = () => {
    const d = new Date();
    const t = (n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n).toLocaleDateString('fr-FR');
    return { past: t(-4), pastEnd: t(-3), arrival: t(-1), after: t(3) };
  };
  const ctx = (table: string, record: Record<string, unknown>, extra: Partial<SaveContext> = {}): SaveContext => ({
    table, role: 'gestionnaire', user: 'awa', training: false, record, fromReservation: null, ...extra,
  });

  test('a room that does not exist is refused under its field; one to clean is a warning to pass; saved, the room follows the stay', async () => {
    await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-101', statut: 'À nettoyer' }, 'proprietaire');
    await upsertRecord('chambres_hotel', { id: 'c2', numero_chambre: 'CH-102', statut: 'Maintenance' }, 'proprietaire');
    // Yesterday's arrival is in house on any hotel date, whatever the hour of the run.
    const d = today();
    const stay = { numero_chambre: '101', date_arrivee: d.arrival, date_depart: d.after, formule: 'Nuitée complète', statut: 'En cours' };
    for (const table of ['sejours_passages', 'reservations_hotel']) {
      expect(await beforeSave(ctx(table, stay), false)).toEqual({
        stop: 'refus',
        field: 'numero_chambre',
        message: "La chambre « 101 » n'existe pas dans Chambres et tarifs. Vouliez-vous dire CH-101 ? Chambres : CH-101, CH-102.",
      });
    }
    const good = { ...stay, numero_chambre: 'ch-101' };
    expect(await beforeSave(ctx('sejours_passages', good), false)).toMatchObject({ stop: 'chevauchement', clashes: [], warnings: [expect.stringMatching(/^La chambre CH-101 est « À nettoyer »/)] });
    expect(await beforeSave(ctx('sejours_passages', good), true)).toEqual({ stop: null, clashes: [] });
    // A reservation is no check-in: no warning.
    expect(await beforeSave(ctx('reservations_hotel', good), false)).toEqual({ stop: null, clashes: [] });

    expect(await afterSave(ctx('sejours_passages', good), 's1', [])).toBe(' Chambre CH-101 « Occupée ».');
    expect((await readRecord('chambres_hotel', 'c1'))?.statut).toBe('Occupée');
    const closed = { ...good, statut: 'Clôturé' };
    expect(await afterSave(ctx('sejours_passages', closed, { stored: good }), 's1', [])).toBe(' Chambre CH-101 « À nettoyer ».');
    expect((await readRecord('chambres_hotel', 'c1'))?.statut).toBe('À nettoyer');
    // A room in maintenance stays so, on arrival as on departure.
    const inMaintenance = { ...good, numero_chambre: 'CH-102' };
    expect(await afterSave(ctx('sejours_passages', inMaintenance), 's2', [])).toBe('');
    expect(await afterSave(ctx('sejours_passages', { ...inMaintenance, statut: 'Clôturé' }, { stored: inMaintenance }), 's2', [])).toBe('');
    expect((await readRecord('chambres_hotel', 'c2'))?.statut).toBe('Maintenance');
    // A stay saved for the past changes no room.
    expect(await afterSave(ctx('sejours_passages', { ...good, date_arrivee: d.past, date_depart: d.pastEnd }), 's3', [])).toBe('');
    const steps = (await rawJournal()).filter((e) => e.utilisateur === 'awa').map((e) => `${e.action} ${e.cible}`);
    expect(steps).toEqual(['ARRIVEE chambres_hotel:c1', 'DEPART chambres_hotel:c1']);
  });
});

describe('a guest in house moved to another room', () => {
  beforeEach(freshDatabase);
  const d = new Date();
  const day = (n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n).toLocaleDateString('fr-FR');
  // Yesterday's arrival is in house on any hotel date, whatever the hour of the run.
  const stay = { numero_chambre: 'CH-101', date_arrivee: day(-1), date_depart: day(3), formule: 'Nuitée complète', statut: 'En cours' };
  const ctx = (record: Record<string, unknown>): SaveContext => ({ table: 'sejours_passages', role: 'gestionnaire', user: 'awa', training: false, record, stored: stay, fromReservation: null });

  test.each<[string, Record<string, unknown>, string, [string, string], string[]]>([
    ['the old room to clean, the new one occupied', { ...stay, numero_chambre: 'ch-102' }, ' Chambre CH-101 « À nettoyer ». Chambre CH-102 « Occupée ».', ['À nettoyer', 'Occupée'], ['DEPART chambres_hotel:c1', 'ARRIVEE chambres_hotel:c2']],
    ['moved and closed at once: only the room left is to clean', { ...stay, numero_chambre: 'CH-102', statut: 'Clôturé' }, ' Chambre CH-101 « À nettoyer ».', ['À nettoyer', 'Libre & prête'], ['DEPART chambres_hotel:c1']],
    ['kept in the same room: nothing changes', { ...stay, telephone: '06' }, '', ['Occupée', 'Libre & prête'], []],
  ])('%s', async (_name, record, said, statuses, steps) => {
    await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-101', statut: 'Occupée' }, 'proprietaire');
    await upsertRecord('chambres_hotel', { id: 'c2', numero_chambre: 'CH-102', statut: 'Libre & prête' }, 'proprietaire');
    expect(await afterSave(ctx(record), 's1', [])).toBe(said);
    expect([(await readRecord('chambres_hotel', 'c1'))?.statut, (await readRecord('chambres_hotel', 'c2'))?.statut]).toEqual(statuses);
    expect((await rawJournal()).filter((e) => e.utilisateur === 'awa').map((e) => `${e.action} ${e.cible}`)).toEqual(steps);
  });
});

describe('on a phone, the rooms are the server\'s', () => {
  beforeEach(freshDatabase);
  afterEach(() => setRemoteBackend(null));
  test('a room the server has is taken, another is refused with the server\'s rooms; a trainee\'s rooms are the phone\'s own', async () => {
    setRemoteBackend({
      tables: () => ({ chambres_hotel: [room('CH-101'), room('CH-9')] }),
      save: async () => ({ ok: false, message: 'non' }),
      remove: async () => ({ ok: true }),
    });
    await upsertRecord('chambres_hotel', { id: 't1', numero_chambre: 'T-1', est_formation: true }, 'awa', true);
    const ctx = (numero: string, training = false): SaveContext => ({
      table: 'reservations_hotel', role: 'operateur', user: 'awa', training, fromReservation: null,
      record: { numero_chambre: numero, date_arrivee: '10/12/2030', date_depart: '11/12/2030' },
    });
    expect(await beforeSave(ctx('ch-101'), false)).toEqual({ stop: null, clashes: [] });
    expect(await beforeSave(ctx('101'), false)).toMatchObject({ stop: 'refus', message: expect.stringContaining('Vouliez-vous dire CH-101 ? Chambres : CH-9, CH-101.') });
    expect(await beforeSave(ctx('T-1', true), false)).toEqual({ stop: null, clashes: [] });
    expect(await beforeSave(ctx('CH-101', true), false)).toMatchObject({ stop: 'refus', message: expect.stringContaining('Chambres : T-1.') });
  });
});
