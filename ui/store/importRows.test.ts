import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { openDb, TABLE_META } from './db';
import { readTable, upsertRecord } from './records';
import { closedDayRefusal, importRows, MSG_IMPORT_BUSY, MSG_IMPORT_ON_PRINCIPAL, onRecordChange, setRemoteBackend, type ImportRow, type RemoteBackend } from './source';
import { freshDatabase, rawJournal } from './testing';
import type { TableChange } from './tableCache';

const ROOMS = 'chambres_hotel';
const CASH = 'caisse_reception';
const DUPLICATE = 'Ce numéro de chambre existe déjà.';

const room = (ligne: number, numero: string): ImportRow => ({ ligne, values: { numero_chambre: numero, prix_unitaire: 10000 } });
const move = (ligne: number, jour: string): ImportRow => ({ ligne, values: { reference_mvt: `CAI-${ligne}`, date_mvt: jour, type_mouvement: 'Entrée', montant_mvt: 5000 } });

let changes: TableChange[] = [];
let stop: () => void = () => undefined;
beforeEach(async () => {
  await freshDatabase();
  changes = [];
  stop = onRecordChange((c) => changes.push(c));
});
afterEach(() => {
  stop();
  setRemoteBackend(null);
});

async function closeDays(key: string, jours: string[]): Promise<void> {
  await (await openDb()).put(TABLE_META, { cle: key, valeur: jours.map((jour) => ({ jour, par: 'gerant' })) });
}

describe('importRows: all rows in one transaction, or none', () => {
  test.each<[string, ImportRow[], boolean, number[], string[]]>([
    ['every row new: all written', [room(2, 'CH-301'), room(3, 'CH-302')], false, [], ['CH-101', 'CH-301', 'CH-302']],
    ['a number already stored (spaces and case ignored): nothing written', [room(2, 'CH-301'), room(3, 'ch - 101')], false, [3], ['CH-101']],
    ['a number twice in the file: nothing written', [room(2, 'CH-301'), room(5, 'CH-301')], false, [5], ['CH-101']],
    ['partial, as chosen: the refused row left out', [room(2, 'CH-301'), room(3, 'CH-101'), room(4, 'CH-303')], true, [3], ['CH-101', 'CH-301', 'CH-303']],
  ])('%s', async (_name, rows, partiel, refusedLines, numbersAfter) => {
    await upsertRecord(ROOMS, { id: 'r1', numero_chambre: 'CH-101' }, 'proprietaire');
    const journalBefore = (await rawJournal()).length;
    const out = await importRows(ROOMS, rows, { user: 'gerant', partiel });
    const refused = out.status === 'ecrit' || out.status === 'refuse' ? out.refused : [];
    expect(refused.map((r) => r.ligne)).toEqual(refusedLines);
    for (const r of refused) expect(r.raison).toMatch(new RegExp(`^${DUPLICATE}`));
    expect(out.status).toBe(refusedLines.length > 0 && !partiel ? 'refuse' : 'ecrit');
    const stored = await readTable(ROOMS);
    expect(stored.map((r) => r.numero_chambre).sort()).toEqual(numbersAfter);
    // One creation entry per written record, chained after the existing journal.
    const journal = await rawJournal();
    const added = journal.slice(journalBefore);
    expect(added.map((e) => e.action)).toEqual(Array(numbersAfter.length - 1).fill('CREATION'));
    for (let i = 1; i < journal.length; i++) expect(journal[i].hash_precedent).toBe(journal[i - 1].hash_courant);
  });

  test('written rows get a fresh envelope and reach the change feed in one change', async () => {
    changes = [];
    const out = await importRows(ROOMS, [{ ligne: 2, values: { id: 'from-file', version_enregistrement: 9, est_exemple: true, numero_chambre: 'CH-9' } }], { user: 'gerant' });
    expect(out.status).toBe('ecrit');
    const [r] = await readTable(ROOMS);
    expect(r).toMatchObject({ numero_chambre: 'CH-9', version_enregistrement: 1, est_exemple: false, est_formation: false });
    expect(r.id).not.toBe('from-file');
    expect(changes.filter((c) => c.table === ROOMS).map((c) => c.put.map((p) => p.numero_chambre))).toEqual([['CH-9']]);
  });

  test.each<[string, boolean, string, number[]]>([
    ['a movement on a closed day is refused', false, 'clotures_caisse', [3]],
    ['a closed day kept as AAAA-MM-JJ is the same day', false, 'clotures_caisse', [3]],
    ['training rows answer to the training closes only', true, 'clotures_caisse', []],
    ['training rows on a day closed in training are refused', true, 'clotures_caisse_formation', [3]],
  ])('%s', async (name, training, key, refusedLines) => {
    await closeDays(key, [name.includes('AAAA') ? '2026-11-28' : '28/11/2026']);
    const out = await importRows(CASH, [move(2, '29/11/2026'), move(3, '28/11/2026')], { user: 'gerant', training, essai: true });
    expect(out.status).toBe('essai');
    const refused = out.status === 'essai' ? out.refused : [];
    expect(refused).toEqual(refusedLines.map((ligne) => ({ ligne, raison: closedDayRefusal('28/11/2026') })));
    expect(await readTable(CASH)).toEqual([]);
  });

  test('training rows: no journal entry, flagged as training, checked against training rows only', async () => {
    await upsertRecord(ROOMS, { numero_chambre: 'CH-101' }, 'proprietaire');
    const before = (await rawJournal()).length;
    const out = await importRows(ROOMS, [room(2, 'CH-101')], { user: 'apprenti', training: true });
    expect(out.status).toBe('ecrit');
    expect((await readTable(ROOMS, true)).map((r) => r.numero_chambre)).toEqual(['CH-101']);
    expect((await rawJournal()).length).toBe(before);
  });

  test('two imports cannot run at once', async () => {
    const rows = Array.from({ length: 300 }, (_, i) => room(i + 2, `CH-${1000 + i}`));
    const [first, second] = await Promise.all([importRows(ROOMS, rows, { user: 'gerant' }), importRows(ROOMS, [room(2, 'CH-9')], { user: 'gerant' })]);
    expect(first.status).toBe('ecrit');
    expect(second).toEqual({ status: 'indisponible', message: MSG_IMPORT_BUSY });
    expect((await readTable(ROOMS)).length).toBe(300);
    // Once the first is done, the next one runs.
    expect((await importRows(ROOMS, [room(2, 'CH-9')], { user: 'gerant' })).status).toBe('ecrit');
  });

  test('on a phone the shared tables are the server’s: only training rows are imported', async () => {
    const backend: RemoteBackend = {
      tables: () => ({}),
      save: async () => ({ ok: false, message: 'non' }),
      remove: async () => ({ ok: true }),
    };
    setRemoteBackend(backend);
    expect(await importRows(ROOMS, [room(2, 'CH-9')], { user: 'gerant' })).toEqual({ status: 'indisponible', message: MSG_IMPORT_ON_PRINCIPAL });
    expect((await importRows(ROOMS, [room(2, 'CH-9')], { user: 'gerant', training: true })).status).toBe('ecrit');
  });
});
