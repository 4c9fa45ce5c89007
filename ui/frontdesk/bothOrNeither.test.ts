// The front-desk steps that change two things at once: when the second write fails inside the
// transaction, the first is taken back with it.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { readParametre } from '../store/keyed';
import { readRecord, upsertRecord } from '../store/records';
import { freshDatabase, rawJournal } from '../store/testing';
import { closeHotelDay } from './dayClose';
import { dayOf, dayText } from './days';
import { departStay } from './guestFlow';
import { forgetHotelDaySettings, hotelToday } from './hotelToday';

// A write that fails once it reaches the store, as a full disk or a broken row would.
const failing = vi.hoisted(() => ({ table: '', journal: false }));

vi.mock('../store/records', async (original) => {
  const m = await original<typeof import('../store/records')>();
  return {
    ...m,
    writeRecordTx: (...args: Parameters<typeof m.writeRecordTx>) =>
      args[1] === failing.table ? Promise.reject(new Error('écriture impossible')) : m.writeRecordTx(...args),
  };
});

vi.mock('../store/journal', async (original) => {
  const m = await original<typeof import('../store/journal')>();
  return {
    ...m,
    appendJournalTx: (...args: Parameters<typeof m.appendJournalTx>) =>
      failing.journal ? Promise.reject(new Error('journal impossible')) : m.appendJournalTx(...args),
  };
});

beforeEach(async () => {
  await freshDatabase();
  forgetHotelDaySettings();
  failing.table = '';
  failing.journal = false;
});

describe('both or neither', () => {
  test('"Départ": the room cannot be written, so the stay stays open', async () => {
    await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: '101', statut: 'Occupée' }, 'proprietaire');
    await upsertRecord('sejours_passages', { id: 's1', numero_chambre: '101', statut: 'En cours' }, 'proprietaire');
    const stay = (await readRecord('sejours_passages', 's1'))!;
    const journal = (await rawJournal()).length;
    failing.table = 'chambres_hotel';
    await expect(departStay(stay, 'awa', false, dayOf('03/12/2026')!)).rejects.toThrow('écriture impossible');
    expect((await readRecord('sejours_passages', 's1'))?.statut).toBe('En cours');
    expect((await readRecord('chambres_hotel', 'c1'))?.statut).toBe('Occupée');
    expect((await rawJournal()).length).toBe(journal);
    // Nothing else was in the way: once the room can be written, both change.
    failing.table = '';
    await departStay(stay, 'awa', false, dayOf('03/12/2026')!);
    expect([(await readRecord('sejours_passages', 's1'))?.statut, (await readRecord('chambres_hotel', 'c1'))?.statut]).toEqual(['Clôturé', 'À nettoyer']);
  });

  test('"Clôture de la journée": the journal line cannot be written, so the hotel date does not move', async () => {
    const evening = new Date(2026, 11, 10, 23, 0);
    const day = await hotelToday(evening);
    failing.journal = true;
    await expect(closeHotelDay(day, 'gerant', 0, evening)).rejects.toThrow('journal impossible');
    expect(await readParametre('jour_hotel')).toBeUndefined();
    expect(dayText(await hotelToday(evening))).toBe(dayText(day));
    expect(await rawJournal()).toEqual([]);
    failing.journal = false;
    expect(await closeHotelDay(day, 'gerant', 0, evening)).toBe(dayText(day + 1));
    expect(await readParametre('jour_hotel')).toBe(dayText(day + 1));
  });
});
