import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import { readRecord, readTable, upsertRecord } from '../store/records';
import { saveRecord, setRemoteBackend, type RemoteBackend } from '../store/source';
import { freshDatabase, rawJournal } from '../store/testing';
import { prefilledValues } from '../workspace/openRequest';
import { readCloses } from './cashClose';
import { closeCashDay, MSG_CLOSE_ON_PRINCIPAL } from './cashCloseActions';
import { dayOf } from './days';
import {
  departStay,
  departureChange,
  honourReservation,
  markNoShow,
  markRoomFree,
  MSG_ALREADY_HONOURED,
  MSG_RESA_CHANGED,
  noteConversion,
  stayFromReservation,
  stayTerms,
} from './guestFlow';
import { afterSave, beforeSave } from './saveSteps';

const TODAY = dayOf('03/12/2026')!;
const SEJOURS_DEF = MODULES.find((m) => m.table === 'sejours_passages')!;

const env = (id: string, v: number, fields: Record<string, unknown>): ModuleRecord => ({
  id,
  op_uuid: `op-${id}-${v}`,
  version_enregistrement: v,
  cree_le: '2026-12-01T10:00:00.000Z',
  modifie_le: '2026-12-01T10:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  ...fields,
});

beforeEach(freshDatabase);
afterEach(() => setRemoteBackend(null));

/** A phone whose server keeps the hotel's rows and checks the base version as the real one does. */
function phoneServer(rows: Record<string, ModuleRecord[]>, closes: unknown[] = []) {
  const sent: { table: string; id: string; statut: unknown; base: number | null }[] = [];
  const backend: RemoteBackend = {
    tables: () => rows,
    save: async (table, record, base) => {
      const list = rows[table] ?? [];
      const at = list.findIndex((r) => r.id === record.id);
      const stored = list[at];
      if (stored && base !== null && base < stored.version_enregistrement) return { ok: false, message: 'Conflit de version.' };
      const next = { ...stored, ...record, version_enregistrement: (stored?.version_enregistrement ?? 0) + 1 } as ModuleRecord;
      rows[table] = at >= 0 ? list.map((r, i) => (i === at ? next : r)) : [...list, next];
      sent.push({ table, id: String(record.id), statut: record.statut, base });
      return { ok: true, record: next };
    },
    remove: async () => ({ ok: true }),
    published: (m) => (m === 'clotures_caisse' ? closes : undefined),
  };
  setRemoteBackend(backend);
  return sent;
}

describe('the guest-flow actions go through the record source', () => {
  test('on a phone, "Départ" and "Marquer la chambre libre" reach the server, based on the versions read, and nothing lands in the phone\'s own store', async () => {
    const stay = env('s1', 2, { numero_chambre: '101', statut: 'En cours' });
    const sent = phoneServer({ sejours_passages: [stay], chambres_hotel: [env('c1', 5, { numero_chambre: '101', statut: 'Occupée' })] });
    const out = await departStay(stay, 'awa', false, TODAY);
    expect(out.stay.record.statut).toBe('Clôturé');
    expect(out.room?.record.statut).toBe('À nettoyer');
    await markRoomFree('101', 'awa', false, TODAY);
    expect(sent).toEqual([
      { table: 'sejours_passages', id: 's1', statut: 'Clôturé', base: 2 },
      { table: 'chambres_hotel', id: 'c1', statut: 'À nettoyer', base: 5 },
      { table: 'chambres_hotel', id: 'c1', statut: 'Libre & prête', base: 6 },
    ]);
    expect(await readTable('sejours_passages')).toEqual([]);
    expect(await readTable('chambres_hotel')).toEqual([]);
  });

  test('a stay changed since the sheet showed it is not closed over the change', async () => {
    await upsertRecord('sejours_passages', { id: 's1', numero_chambre: '101', statut: 'En cours' }, 'proprietaire');
    const shown = (await readRecord('sejours_passages', 's1'))!;
    await upsertRecord('sejours_passages', { id: 's1', client_nom: 'Changé ailleurs' }, 'awa');
    await expect(departStay(shown, 'proprietaire', false, TODAY)).rejects.toThrow(/modifiée sur un autre appareil/);
    expect((await readRecord('sejours_passages', 's1'))?.statut).toBe('En cours');
  });

  test('on a phone the closed days are those the principal device published, and a close is confirmed only there', async () => {
    const close = { jour: '28/11/2026', le: 'x', par: 'gerant' };
    phoneServer({ caisse_reception: [] }, [close]);
    expect(await readCloses()).toEqual([close]);
    await expect(closeCashDay(dayOf('28/11/2026')!, 1000, 'awa')).rejects.toThrow(MSG_CLOSE_ON_PRINCIPAL);
  });
});

describe('"Transformer en séjour" keeps the agreed amount', () => {
  const rooms = MODULES.find((m) => m.table === 'chambres_hotel')!.exemples.map((e, i) => ({ ...e, id: `c${i}` })) as never[];
  test.each<[number, string, string, number, number]>([
    [100000, '01/12/2026', '04/12/2026', 3, 33333],
    [50000, '01/12/2026', '04/12/2026', 3, 16667],
    [70000, '01/12/2026', '07/12/2026', 6, 11667],
  ])('%s over the nights from %s to %s: %s nights at %s, total exactly the amount', (agreed, arr, dep, nights, rate) => {
    const resa = { numero_chambre: 'CH-201', date_arrivee: arr, date_depart: dep, montant_attendu: agreed, montant_verse: 10000 };
    // Through the new stay form, where choosing the room copies its own rate first.
    const v = prefilledValues(SEJOURS_DEF, stayFromReservation(resa), { chambres_hotel: rooms });
    expect([v.quantite, v.prix_unitaire, v.montant_total, v.reste_a_payer, v.formule]).toEqual([nights, rate, agreed, agreed - 10000, 'Nuitée complète']);
    // Changing the nights gives the plain product again.
    expect(prefilledValues(SEJOURS_DEF, { ...stayFromReservation(resa), quantite: nights - 1 }, { chambres_hotel: rooms }).montant_total).toBe((nights - 1) * rate);
  });

  test.each<[string, string, string, number, number | null]>([
    ['on the planned day', '01/12/2026', '01/12/2026', 3, 100000],
    ['a day late: the planned departure kept, two nights at the agreed rate', '02/12/2026', '02/12/2026', 2, 66666],
    ['after the planned departure: one night', '05/12/2026', '05/12/2026', 1, 33333],
    ['a day early', '30/11/2026', '30/11/2026', 4, 133332],
  ])('the guest comes %s', (_n, comes, arrival, nights, total) => {
    const t = stayTerms({ date_arrivee: '01/12/2026', date_depart: '04/12/2026', montant_attendu: 100000 }, comes === '01/12/2026' ? undefined : dayOf(comes)!);
    expect([t.date_arrivee, t.quantite, t.total]).toEqual([arrival, nights, total]);
  });
});

describe('one reservation becomes one stay', () => {
  const stayOf = (resaId: string) => ({
    table: 'sejours_passages',
    role: 'gestionnaire',
    user: 'awa',
    training: false,
    record: { numero_chambre: 'CH-9', date_arrivee: '03/12/2026', date_depart: '04/12/2026', formule: 'Nuitée complète' },
    fromReservation: resaId,
  });
  beforeEach(() => upsertRecord('chambres_hotel', { id: 'c9', numero_chambre: 'CH-9', statut: 'Libre & prête' }, 'proprietaire'));

  test('nothing is written to the reservation before its stay is saved; a second tab or device is refused before its stay is written', async () => {
    await upsertRecord('reservations_hotel', { id: 'r1', numero_chambre: 'CH-9', statut: 'Confirmée' }, 'proprietaire');
    const shown = (await readRecord('reservations_hotel', 'r1'))!;
    noteConversion(shown); // first tab
    noteConversion(shown); // second tab, same sheet as it was shown
    expect(await beforeSave(stayOf('r1'), false)).toEqual({ stop: null, clashes: [] });
    // The form left unsaved: the reservation is as it was.
    expect((await readRecord('reservations_hotel', 'r1'))).toMatchObject({ statut: 'Confirmée', version_enregistrement: 1 });
    expect(await afterSave(stayOf('r1'), 's1', [])).toBe(' Réservation « Honorée ».');
    expect((await readRecord('reservations_hotel', 'r1'))).toMatchObject({ statut: 'Honorée', version_enregistrement: 2 });
    expect(await beforeSave(stayOf('r1'), false)).toEqual({ stop: 'refus', message: MSG_ALREADY_HONOURED });
  });

  test('a reservation changed or honoured between the check and the stay\'s save is said, not overwritten', async () => {
    await upsertRecord('reservations_hotel', { id: 'r2', statut: 'Confirmée' }, 'proprietaire');
    noteConversion((await readRecord('reservations_hotel', 'r2'))!);
    await upsertRecord('reservations_hotel', { id: 'r2', montant_attendu: 5000 }, 'proprietaire');
    await expect(honourReservation('r2', 'awa', false)).rejects.toThrow(MSG_RESA_CHANGED);
    expect((await readRecord('reservations_hotel', 'r2'))?.statut).toBe('Confirmée');
    await upsertRecord('reservations_hotel', { id: 'r3', statut: 'Confirmée' }, 'proprietaire');
    noteConversion((await readRecord('reservations_hotel', 'r3'))!);
    await upsertRecord('reservations_hotel', { id: 'r3', statut: 'Honorée' }, 'autre');
    expect(await afterSave(stayOf('r3'), 's3', [])).toBe(` La réservation n'a pas pu passer « Honorée » : ${MSG_ALREADY_HONOURED}`);
  });
});

describe('"Départ" records what happened', () => {
  const base = { numero_fiche: 'SEJ-1', numero_chambre: 'CH-9', date_arrivee: '01/12/2026', date_depart: '05/12/2026', formule: 'Nuitée complète', quantite: 4, prix_unitaire: 20000, montant_total: 80000, montant_verse: 30000, reste_a_payer: 50000 };
  test.each<[string, string, Record<string, unknown>, [string, number, number, number] | null]>([
    ['two days early', '03/12/2026', base, ['03/12/2026', 2, 40000, 10000]],
    ['on the arrival day: one night, the least a night sells', '01/12/2026', base, ['02/12/2026', 1, 20000, 0]],
    ['on the planned day', '05/12/2026', base, null],
    ['late', '07/12/2026', base, null],
    ['before it began', '30/11/2026', base, null],
    ['a passage', '01/12/2026', { ...base, formule: 'Passage 2h–3h' }, null],
    ['an agreed total over 3 nights, one night early', '03/12/2026', { ...base, date_depart: '04/12/2026', quantite: 3, prix_unitaire: 33333, montant_convenu: 100000, montant_total: 100000 }, ['03/12/2026', 2, 66666, 36666]],
  ])('%s', (_n, today, stay, after) => {
    const c = departureChange(stay, dayOf(today)!);
    expect(c && [c.apres.date_depart, c.apres.quantite, c.apres.montant_total, c.apres.reste_a_payer]).toEqual(after);
  });

  test('the stay closed on the day it ended, its room to clean unless in maintenance, each step journaled by name', async () => {
    await upsertRecord('chambres_hotel', { id: 'c9', numero_chambre: 'CH-9', statut: 'Occupée' }, 'proprietaire');
    await upsertRecord('chambres_hotel', { id: 'c8', numero_chambre: 'CH-8', statut: 'Maintenance' }, 'proprietaire');
    await upsertRecord('sejours_passages', { id: 's1', ...base, numero_chambre: 'ch-9 ' }, 'proprietaire');
    await upsertRecord('sejours_passages', { id: 's2', ...base, numero_fiche: 'SEJ-2', numero_chambre: 'CH-8', date_depart: '03/12/2026', quantite: 2 }, 'proprietaire');
    await upsertRecord('reservations_hotel', { id: 'r1', statut: 'Arrhes reçues', montant_verse: 15000 }, 'proprietaire');
    const out = await departStay((await readRecord('sejours_passages', 's1'))!, 'awa', false, TODAY);
    expect(out.room?.record.statut).toBe('À nettoyer');
    const s1 = (await readRecord('sejours_passages', 's1'))!;
    expect([s1.statut, s1.date_depart, s1.quantite, s1.montant_total, s1.reste_a_payer]).toEqual(['Clôturé', '03/12/2026', 2, 40000, 10000]);
    const kept = await departStay((await readRecord('sejours_passages', 's2'))!, 'awa', false, TODAY);
    expect([kept.room, kept.maintenance, (await readRecord('chambres_hotel', 'c8'))?.statut]).toEqual([null, true, 'Maintenance']);
    await markRoomFree('CH-9', 'awa', false, TODAY);
    await markNoShow((await readRecord('reservations_hotel', 'r1'))!, 'awa', false);
    await saveRecord('chambres_hotel', { id: 'c9', observations: 'ras' }, { user: 'awa' });
    const actions = (await rawJournal()).filter((e) => e.utilisateur === 'awa').map((e) => `${e.action} ${e.cible}`);
    expect(actions).toEqual([
      'DEPART sejours_passages:s1',
      'DEPART chambres_hotel:c9',
      'DEPART sejours_passages:s2',
      'CHAMBRE_LIBRE chambres_hotel:c9',
      'NON_PRESENTEE reservations_hotel:r1',
      'MODIFICATION chambres_hotel:c9',
    ]);
  });

  test('"Marquer la chambre libre" only for a room to clean that no guest holds, late ones included', async () => {
    await upsertRecord('chambres_hotel', { id: 'c9', numero_chambre: 'CH-9', statut: 'À nettoyer' }, 'proprietaire');
    await upsertRecord('chambres_hotel', { id: 'c7', numero_chambre: 'CH-7', statut: 'Occupée' }, 'proprietaire');
    await upsertRecord('sejours_passages', { id: 's1', ...base, date_depart: '02/12/2026' }, 'proprietaire');
    await expect(markRoomFree('CH-9', 'awa', false, TODAY)).rejects.toThrow("La chambre CH-9 est occupée (séjour SEJ-1) : enregistrez d'abord son départ.");
    await expect(markRoomFree('CH-7', 'awa', false, TODAY)).rejects.toThrow("La chambre CH-7 n'est pas « À nettoyer » (Occupée).");
    await upsertRecord('sejours_passages', { id: 's1', statut: 'Clôturé' }, 'proprietaire');
    expect((await markRoomFree('ch-9', 'awa', false, TODAY))?.record.statut).toBe('Libre & prête');
  });
});
