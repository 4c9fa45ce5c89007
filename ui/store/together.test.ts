import { beforeEach, describe, expect, test } from 'vitest';
import { openDb, TABLE_META } from './db';
import { readRecord, upsertRecord } from './records';
import { billNumber, saveTogether } from './source';
import { freshDatabase, rawJournal } from './testing';
import { BILL_SEQUENCE_KEY } from './together';

const STAYS = 'sejours_passages';
const CASH = 'caisse_reception';

beforeEach(async () => {
  await freshDatabase();
  // A stay at version 2, 10 000 paid.
  await upsertRecord(STAYS, { id: 's1', numero_fiche: 'SEJ-1', montant_verse: 5000 }, 'proprietaire');
  await upsertRecord(STAYS, { id: 's1', montant_verse: 10000 }, 'proprietaire');
});

const payment = { id: 'm1', type_mouvement: 'Entrée', montant_mvt: 20000, sejour_lie: 's1' };

describe('a payment and its stay are written together or not at all', () => {
  test('both written, journaled in one go', async () => {
    const before = (await rawJournal()).length;
    const out = await saveTogether(
      [
        { table: CASH, record: payment, base: null },
        { table: STAYS, record: { id: 's1', montant_verse: 30000 }, base: 2 },
      ],
      { user: 'awa', action: 'ENCAISSEMENT' },
    );
    expect(Array.isArray(out)).toBe(true);
    expect((await readRecord(CASH, 'm1'))?.montant_mvt).toBe(20000);
    expect((await readRecord(STAYS, 's1'))?.montant_verse).toBe(30000);
    const added = (await rawJournal()).slice(before);
    expect(added.map((e) => [e.action, e.cible, e.utilisateur])).toEqual([
      ['ENCAISSEMENT', 'caisse_reception:m1', 'awa'],
      ['ENCAISSEMENT', 'sejours_passages:s1', 'awa'],
    ]);
  });

  test('the stay changed meanwhile (older base): neither is written', async () => {
    const base = 1;
    const before = (await rawJournal()).length;
    const out = await saveTogether(
      [
        { table: CASH, record: payment, base: null },
        { table: STAYS, record: { id: 's1', montant_verse: 30000 }, base },
      ],
      { user: 'awa' },
    );
    expect(Array.isArray(out) ? 'ecrit' : out.conflict?.id).toBe('s1');
    expect(await readRecord(CASH, 'm1')).toBeUndefined();
    expect((await readRecord(STAYS, 's1'))?.montant_verse).toBe(10000);
    expect((await rawJournal()).length).toBe(before);
  });

  test('a failure of the second write takes the first back', async () => {
    // A function cannot be cloned into IndexedDB: the stay's put throws inside the transaction.
    const out = await saveTogether(
      [
        { table: CASH, record: payment, base: null },
        { table: STAYS, record: { id: 's1', montant_verse: 30000, bad: () => 1 }, base: 2 },
      ],
      { user: 'awa' },
    );
    expect(Array.isArray(out)).toBe(false);
    expect(await readRecord(CASH, 'm1')).toBeUndefined();
    expect((await readRecord(STAYS, 's1'))?.montant_verse).toBe(10000);
  });
});

describe('bill numbers', () => {
  beforeEach(async () => {
    await upsertRecord(STAYS, { id: 's2', numero_fiche: 'SEJ-2' }, 'proprietaire');
  });

  test('two bills asked at once get two numbers in sequence, each kept by its stay', async () => {
    const [a, b] = await Promise.all([billNumber(STAYS, 's1', { user: 'awa' }), billNumber(STAYS, 's2', { user: 'awa' })]);
    expect([a.numero, b.numero].sort()).toEqual([1, 2]);
    expect((await readRecord(STAYS, 's1'))?.numero_facture).toBe(a.numero);
    expect((await (await openDb()).get(TABLE_META, BILL_SEQUENCE_KEY))?.valeur).toBe(2);
  });

  test('the same stay asked twice at once keeps one number; the sequence skips none', async () => {
    const [a, b] = await Promise.all([billNumber(STAYS, 's1', { user: 'awa' }), billNumber(STAYS, 's1', { user: 'awa' })]);
    expect([a.numero, b.numero]).toEqual([1, 1]);
    expect((await billNumber(STAYS, 's2', { user: 'awa' })).numero).toBe(2);
  });

  test('a missing stay takes no number', async () => {
    await expect(billNumber(STAYS, 'nope', { user: 'awa' })).rejects.toThrow('Séjour introuvable.');
    expect((await billNumber(STAYS, 's2', { user: 'awa' })).numero).toBe(1);
  });
});

describe('on a phone', () => {
  test('the changes go to the server one after the other, the money first; a refusal stops the rest', async () => {
    const { setRemoteBackend } = await import('./source');
    const sent: string[] = [];
    setRemoteBackend({
      tables: () => ({}),
      save: async (table, record) => {
        sent.push(`${table}:${String(record.id)}`);
        return table === STAYS ? { ok: false, message: 'Conflit' } : { ok: true, record: record as never, queued: true };
      },
      remove: async () => ({ ok: true }),
    });
    try {
      const out = await saveTogether(
        [
          { table: CASH, record: payment, base: null },
          { table: STAYS, record: { id: 's1', montant_verse: 30000 }, base: 2 },
        ],
        { user: 'awa' },
      );
      expect(sent).toEqual(['caisse_reception:m1', 'sejours_passages:s1']);
      expect(Array.isArray(out) ? 'ecrit' : out.message).toBe('Conflit');
      await expect(billNumber(STAYS, 's1', { user: 'awa' })).rejects.toThrow(/ordinateur principal/);
    } finally {
      setRemoteBackend(null);
    }
  });
});
