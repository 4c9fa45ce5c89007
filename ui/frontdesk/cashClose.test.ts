// The daily cash close over the real store: the float carried from the previous close, movements
// left apart, the one transaction, reopening, training closes, a day changed after its close.
// Fixed clock (22:00 on 28/11/2026 in Brazzaville) and fixed time zone.
process.env.TZ = 'Africa/Brazzaville';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { readRecord, readTable, upsertRecord } from '../store/records';
import { readMeta } from '../store/keyed';
import { writeDayClose } from '../store/cashCloses';
import { freshDatabase, rawJournal } from '../store/testing';
import { carriedFloat, closeFigures, drawerOfDay, readCloses, type CashClose } from './cashClose';
import {
  changedSinceClose,
  closeCashDay,
  countsOf,
  MSG_ALREADY_CLOSED,
  MSG_FUTURE_DAY,
  MSG_NOT_CLOSED,
  MSG_REOPEN_REASON,
  MSG_REOPEN_ROLE,
  reopenCashDay,
} from './cashCloseActions';
import { buildCashCloseDocument } from './cashCloseDocument';
import { defaultStructure } from '../domain/identity';
import { dayOf } from './days';

const NOW = new Date('2026-11-28T21:00:00Z'); // 22:00 in Brazzaville
const day = (t: string) => dayOf(t)!;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  await freshDatabase();
});
afterEach(() => vi.useRealTimers());

let n = 0;
async function mv(date: string, type: string, mode: string, montant: number, statut = 'Validé', training = false): Promise<ModuleRecord> {
  n += 1;
  const values = { id: `m${n}`, reference_mvt: `CAI-${n}`, date_mvt: date, type_mouvement: type, mode_paiement: mode, montant_mvt: montant, statut, designation: `mouvement ${n}` };
  return upsertRecord('caisse_reception', values, 'gerant', training);
}

const close = (jour: string, especesComptees: number, fond = 0): CashClose => ({
  jour,
  le: `${jour.split('/').reverse().join('-')}T21:00:00.000Z`,
  par: 'gerant',
  fond,
  entrees: 0,
  sorties: 0,
  net: 0,
  especesAttendues: 0,
  especesComptees,
  ecart: 0,
  mouvements: 0,
});

const statuses = async () => Object.fromEntries((await readTable('caisse_reception')).map((r) => [r.id, r.statut]));

describe('the float', () => {
  const closes = [close('25/11/2026', 30000), close('27/11/2026', 42000), close('29/11/2026', 99000)];
  test.each<[string, string, { fond: number; depuis: string | null }]>([
    ['carried from the latest close before the day', '28/11/2026', { fond: 42000, depuis: '27/11/2026' }],
    ['a gap of days: still the latest before', '27/12/2026', { fond: 99000, depuis: '29/11/2026' }],
    ['the day of a close: the one before it', '27/11/2026', { fond: 30000, depuis: '25/11/2026' }],
    ['before any close: nothing to carry', '20/11/2026', { fond: 0, depuis: null }],
  ])('%s', (_n, jour, expected) => {
    expect(carriedFloat(closes, day(jour))).toEqual(expected);
  });

  test('closing without a float given takes the previous count; expected cash = float + cash in − cash out', async () => {
    await mv('27/11/2026', 'Entrée', 'Espèces', 10000);
    await closeCashDay(day('27/11/2026'), 52000, 'gerant', { fond: 40000, now: NOW });
    await mv('28/11/2026', 'Entrée', 'Espèces', 15000);
    await mv('28/11/2026', 'Charge hôtel', 'Espèces', 4000);
    await mv('28/11/2026', 'Entrée', 'Wave', 9000);
    const c = await closeCashDay(day('28/11/2026'), 60000, 'gerant', { now: NOW });
    expect(c).toMatchObject({ fond: 52000, especesAttendues: 63000, especesComptees: 60000, ecart: -3000, entrees: 24000, sorties: 4000, mouvements: 3 });
  });
});

describe('movements "En attente" and "À vérifier"', () => {
  test('listed apart, out of every figure, and their status left as it was by the close', async () => {
    const ok = await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
    const waiting = await mv('28/11/2026', 'Entrée', 'Espèces', 7000, 'En attente');
    const check = await mv('28/11/2026', 'Sortie', 'Orange Money', 3000, 'À vérifier');
    const f = closeFigures(await readTable('caisse_reception'), day('28/11/2026'), 5000);
    expect(f.aPart.map((r) => r.id)).toEqual([waiting.id, check.id]);
    expect([f.especesAttendues, f.total.net, f.mouvements.length]).toEqual([25000, 20000, 1]);

    const c = await closeCashDay(day('28/11/2026'), { Espèces: 25000, 'Orange Money': 0 }, 'gerant', { fond: 5000, now: NOW });
    expect(c.enAttente).toBe(2);
    expect(await statuses()).toEqual({ [ok.id]: 'Clôturé', [waiting.id]: 'En attente', [check.id]: 'À vérifier' });
  });
});

describe('counts per payment method', () => {
  test.each<[string, Record<string, number>, [string, number, number, number][]]>([
    ['cash and one wallet, both short', { Espèces: 24000, 'MTN Mobile Money': 8000 }, [['Espèces', 25000, 24000, -1000], ['MTN Mobile Money', 9500, 8000, -1500]]],
    ['a transfer counted over', { Virement: 12000 }, [['Virement', 10000, 12000, 2000]]],
    ['a wallet without movement counted at zero', { Wave: 0 }, [['Wave', 0, 0, 0]]],
    ['nothing typed, nothing counted', {}, []],
  ])('%s', async (_n, typed, expected) => {
    await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
    await mv('28/11/2026', 'Extra bar / petit-déj', 'MTN Mobile Money', 9500);
    await mv('28/11/2026', 'Entrée', 'Virement', 10000);
    const f = closeFigures(await readTable('caisse_reception'), day('28/11/2026'), 5000);
    expect(countsOf(f, typed).map((c) => [c.mode, c.attendu, c.compte, c.ecart])).toEqual(expected);
  });
});

describe('one transaction', () => {
  test('close, movements and journal entries written together, each movement one version up', async () => {
    const a = await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
    const before = (await rawJournal()).length;
    await closeCashDay(day('28/11/2026'), 20000, 'gerant', { fond: 0, now: NOW });
    expect((await readRecord('caisse_reception', a.id))?.version_enregistrement).toBe(2);
    const added = (await rawJournal()).slice(before).map((e) => [e.action, e.cible]);
    expect(added).toEqual([
      ['MODIFICATION', `caisse_reception:${a.id}`],
      ['CLOTURE_CAISSE', 'caisse_reception:28/11/2026'],
    ]);
    expect((await readCloses()).map((c) => c.jour)).toEqual(['28/11/2026']);
  });

  test('a movement changed since it was read: nothing at all is written', async () => {
    const a = await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
    const b = await mv('28/11/2026', 'Entrée', 'Espèces', 5000);
    await upsertRecord('caisse_reception', { id: b.id, montant_mvt: 6000 }, 'awa');
    const before = (await rawJournal()).length;
    const out = await writeDayClose({
      jour: '28/11/2026',
      training: false,
      movements: [{ id: a.id, base: 1 }, { id: b.id, base: 1 }],
      statut: 'Clôturé',
      close: { jour: '28/11/2026' },
      closedBefore: false,
      user: 'gerant',
      journal: { action: 'CLOTURE_CAISSE', details: '' },
    });
    expect(out).toMatchObject({ status: 'conflit', id: b.id });
    expect(await statuses()).toEqual({ [a.id]: 'Validé', [b.id]: 'Validé' });
    expect(await readMeta('clotures_caisse')).toBeUndefined();
    expect((await rawJournal()).length).toBe(before);
  });

  test.each<[string, string, string]>([
    ['a future day', '29/11/2026', MSG_FUTURE_DAY],
    ['a day already closed', '27/11/2026', MSG_ALREADY_CLOSED('27/11/2026')],
  ])('%s cannot be closed', async (_n, jour, message) => {
    await closeCashDay(day('27/11/2026'), 0, 'gerant', { now: NOW });
    await mv(jour, 'Entrée', 'Espèces', 1000);
    await expect(closeCashDay(day(jour), 1000, 'gerant', { now: NOW })).rejects.toThrow(message);
    expect((await readCloses()).map((c) => c.jour)).toEqual(['27/11/2026']);
  });
});

describe('reopening', () => {
  async function closedDay() {
    const early = await mv('28/11/2026', 'Entrée', 'Espèces', 1000, 'Clôturé');
    const a = await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
    const waiting = await mv('28/11/2026', 'Entrée', 'Espèces', 7000, 'En attente');
    await closeCashDay(day('28/11/2026'), 21000, 'gerant', { fond: 0, now: NOW });
    return { early, a, waiting };
  }

  test.each<[string, string, string, string]>([
    ['an operator', 'operateur', 'Erreur de saisie', MSG_REOPEN_ROLE],
    ['a reader', 'lecteur', 'Erreur de saisie', MSG_REOPEN_ROLE],
    ['a manager without a reason', 'gestionnaire', '   ', MSG_REOPEN_REASON],
  ])('%s is refused and the day stays closed', async (_n, role, motif, message) => {
    await closedDay();
    await expect(reopenCashDay(day('28/11/2026'), role, 'x', motif)).rejects.toThrow(message);
    expect((await readCloses()).map((c) => c.jour)).toEqual(['28/11/2026']);
  });

  test('a manager reopens with a reason: the movements this close set back to "Validé", journaled, then closed again', async () => {
    const { early, a, waiting } = await closedDay();
    await reopenCashDay(day('28/11/2026'), 'gestionnaire', 'gerant', 'Recette oubliée  du bar');
    expect(await readCloses()).toEqual([]);
    expect(await statuses()).toEqual({ [early.id]: 'Clôturé', [a.id]: 'Validé', [waiting.id]: 'En attente' });
    const last = (await rawJournal()).at(-1)!;
    expect([last.action, last.cible]).toEqual(['REOUVERTURE_CAISSE', 'caisse_reception:28/11/2026']);
    expect(last.details).toMatch(/^motif=Recette oubliée du bar;cloture_du=2026-11-28T21:00:00.000Z;especes_attendues=21000;especes_comptees=21000;mouvements=1$/);
    await expect(reopenCashDay(day('28/11/2026'), 'proprietaire', 'gerant', 'encore')).rejects.toThrow(MSG_NOT_CLOSED('28/11/2026'));

    await closeCashDay(day('28/11/2026'), 21000, 'gerant', { fond: 0, now: NOW });
    expect((await readCloses()).map((c) => c.jour)).toEqual(['28/11/2026']);
  });
});

describe('training mode', () => {
  test("a trainee's close works on training rows, keeps its close apart and leaves the real books and journal alone", async () => {
    const real = await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
    const t1 = await mv('28/11/2026', 'Entrée', 'Espèces', 3000, 'Validé', true);
    const t2 = await mv('28/11/2026', 'Sortie', 'Espèces', 500, 'Validé', true);
    const journal = (await rawJournal()).length;
    const c = await closeCashDay(day('28/11/2026'), 2000, 'stagiaire', { fond: 0, training: true, now: NOW });
    expect(c).toMatchObject({ especesAttendues: 2500, ecart: -500, mouvements: 2 });
    expect(await statuses()).toEqual({ [real.id]: 'Validé', [t1.id]: 'Clôturé', [t2.id]: 'Clôturé' });
    expect((await readCloses(true)).map((x) => x.jour)).toEqual(['28/11/2026']);
    expect(await readCloses()).toEqual([]);
    expect(await readMeta('clotures_caisse')).toBeUndefined();
    expect((await rawJournal()).length).toBe(journal);

    // The real day can still be closed, with the real figures.
    expect(await closeCashDay(day('28/11/2026'), 20000, 'gerant', { fond: 0, now: NOW })).toMatchObject({ especesAttendues: 20000, mouvements: 1 });
    await reopenCashDay(day('28/11/2026'), 'gestionnaire', 'formateur', 'exercice', { training: true });
    expect([(await readCloses(true)).length, (await readCloses()).length]).toEqual([0, 1]);
  });
});

describe('a day changed after its close', () => {
  test('a manager adds a movement: the close shows the new expected cash, and the reprint adds up', async () => {
    await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
    const c = await closeCashDay(day('28/11/2026'), 25000, 'gerant', { fond: 5000, now: NOW });
    expect(changedSinceClose(c, await readTable('caisse_reception'))).toBeNull();

    await mv('28/11/2026', 'Charge hôtel', 'Espèces', 2000);
    const rows = await readTable('caisse_reception');
    expect(changedSinceClose(c, rows)).toEqual({ especesAttendues: 23000, ecart: 2000 });

    const figures = closeFigures(rows, day('28/11/2026'), c.fond);
    const doc = buildCashCloseDocument({ jour: c.jour, figures, cloture: c, structure: defaultStructure(), dateDocument: '29/11/2026' });
    expect(doc.ligneTotaux).toEqual(['TOTAL (2 mouvement(s))', '20 000 FCFA', '2 000 FCFA', '18 000 FCFA']);
    expect(doc.notes?.slice(0, 5)).toEqual([
      'Espèces attendues : 23 000 FCFA',
      'Fond de caisse 5 000 FCFA + entrées espèces 20 000 FCFA − sorties espèces 2 000 FCFA',
      'Caisse modifiée après clôture : espèces attendues à la clôture 25 000 FCFA, maintenant 23 000 FCFA.',
      'Espèces comptées : 25 000 FCFA',
      'Écart espèces : 2 000 FCFA (excédent)',
    ]);
  });
});

test('"Caisse du jour": the drawer (float included) apart from mobile money and transfers', async () => {
  await closeCashDay(day('27/11/2026'), 15000, 'gerant', { fond: 15000, now: NOW });
  await mv('28/11/2026', 'Entrée', 'Espèces', 20000);
  await mv('28/11/2026', 'Sortie', 'Espèces', 1000);
  await mv('28/11/2026', 'Entrée', 'Airtel Money', 4000);
  await mv('28/11/2026', 'Entrée', 'Wave', 6000);
  await mv('28/11/2026', 'Entrée', 'Virement', 50000);
  await mv('28/11/2026', 'Entrée', 'Espèces', 9999, 'À vérifier');
  const d = drawerOfDay(await readTable('caisse_reception'), await readCloses(), day('28/11/2026'));
  expect(d).toEqual({ fond: 15000, especes: 34000, mobileMoney: 10000, virements: 50000, autres: 0, enAttente: 1 });
});
