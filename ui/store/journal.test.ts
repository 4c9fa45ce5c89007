import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { openDb, TABLE_JOURNAL } from './db';
import { appendJournal, chainText, readNewestJournal, verifyJournal, ZERO_HASH } from './journal';
import { deleteRecords, upsertRecord } from './records';
import { freshDatabase, rawJournal } from './testing';
import { sha256HexSync } from '../platform/crypto';
import type { JournalEntry } from '../domain/types';

beforeEach(freshDatabase);
afterEach(() => vi.useRealTimers());

async function appendSome(n: number): Promise<void> {
  for (let i = 0; i < n; i++) await appendJournal('gerant', 'MAJ_PARAMETRES', 'structure', `Hôtel ${i}`);
}

describe('append', () => {
  test('first entry of a new installation', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-29T14:15:07.123Z'));
    const e = await appendJournal('gerant', 'CREATION', 'sejours_passages:abc', 'version=1');
    const text = `${ZERO_HASH}|2026-11-29T14:15:07.123Z|gerant|CREATION|sejours_passages:abc|version=1`;
    expect(chainText(e)).toBe(text);
    expect(e).toMatchObject({ hash_precedent: ZERO_HASH, horodatage: '2026-11-29T14:15:07.123Z', hash_courant: sha256HexSync(text) });
    expect(e.hash_courant).toMatch(/^[0-9a-f]{64}$/);
    expect(await verifyJournal()).toEqual({ intact: true, total: 1 });
  });

  test('an append without a user is the owner\'s', async () => {
    expect((await appendJournal('', 'MAJ_PARAMETRES', 'structure', 'Hôtel')).utilisateur).toBe('proprietaire');
  });

  test('an empty journal is intact', async () => {
    expect(await verifyJournal()).toEqual({ intact: true, total: 0 });
  });

  test('appends in the same millisecond keep their order', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-29T14:15:07.123Z'));
    await appendSome(5);
    await upsertRecord('chambres_hotel', { id: 'r' }, 'gerant');
    await deleteRecords('chambres_hotel', ['r'], 'gerant');
    const all = await rawJournal();
    for (let i = 1; i < all.length; i++) expect(all[i].hash_precedent).toBe(all[i - 1].hash_courant);
    expect(await verifyJournal()).toEqual({ intact: true, total: 7 });
    expect((await readNewestJournal()).map((e) => e.id)).toEqual(all.map((e) => e.id).reverse());
  });

  test('appends started together still form one chain', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-29T14:15:07.123Z'));
    const entries = await Promise.all(Array.from({ length: 8 }, (_, i) => appendJournal('gerant', 'MAJ_PARAMETRES', 'structure', `n${i}`)));
    expect(new Set(entries.map((e) => e.hash_precedent)).size).toBe(8);
    expect(await verifyJournal()).toEqual({ intact: true, total: 8 });
  });

  test('a training deletion is journaled, a training save is not', async () => {
    await upsertRecord('menage_chambres', { id: 'f' }, 'eleve', true);
    await deleteRecords('menage_chambres', ['f'], 'eleve');
    expect((await rawJournal()).map((e) => e.action)).toEqual(['SUPPRESSION_GROUPEE']);
  });

  test('newest 80, newest first', async () => {
    await appendSome(85);
    const newest = await readNewestJournal();
    expect(newest).toHaveLength(80);
    expect(newest[0].details).toBe('Hôtel 84');
    expect(newest[79].details).toBe('Hôtel 5');
    expect((await readNewestJournal(3)).map((e) => e.details)).toEqual(['Hôtel 84', 'Hôtel 83', 'Hôtel 82']);
  });
});

describe('verify finds tampering', () => {
  type Db = Awaited<ReturnType<typeof openDb>>;
  type Entries = Awaited<ReturnType<typeof rawJournal>>;
  const cases: [string, number, number, (db: Db, all: Entries) => Promise<unknown>][] = [
    ['one changed character in cible', 2, 5, (db, all) => db.put(TABLE_JOURNAL, { ...all[2], cible: 'structurE' })],
    ['a deleted middle entry reports the one after it', 2, 4, (db, all) => db.delete(TABLE_JOURNAL, all[2].id)],
    ['a rehashed entry without relinking the next one', 3, 5, (db, all) => {
      const e = { ...all[2], details: 'falsifié' };
      return db.put(TABLE_JOURNAL, { ...e, hash_courant: sha256HexSync(chainText(e)) });
    }],
    ['a stripped sequence number', 4, 5, (db, all) => {
      const { seq: _dropped, ...rest } = all[4];
      return db.put(TABLE_JOURNAL, { ...rest, details: 'falsifié' } as JournalEntry);
    }],
    ['a changed first link', 0, 5, (db, all) => db.put(TABLE_JOURNAL, { ...all[0], hash_precedent: '1'.repeat(64) })],
    ['two entries swapped in append order', 1, 5, async (db, all) => {
      await db.put(TABLE_JOURNAL, { ...all[1], seq: all[3].seq });
      await db.put(TABLE_JOURNAL, { ...all[3], seq: all[1].seq });
    }],
    ['an entry inserted with a valid link and hash', 3, 6, (db, all) => {
      const e = { ...all[1], id: 'forged', hash_precedent: all[1].hash_courant, details: 'inséré', seq: all[1].seq + 0.5 };
      return db.put(TABLE_JOURNAL, { ...e, hash_courant: sha256HexSync(chainText(e)) });
    }],
    ['a back-dated entry inserted with a valid link and hash', 3, 6, (db, all) => {
      const e = { ...all[1], id: 'forged', hash_precedent: all[1].hash_courant, horodatage: '2000-01-01T00:00:00.000Z', seq: all[1].seq + 0.5 };
      return db.put(TABLE_JOURNAL, { ...e, hash_courant: sha256HexSync(chainText(e)) });
    }],
  ];

  test.each(cases)('%s → index %d of %d', async (_label, index, total, tamper) => {
    await appendSome(5);
    await tamper(await openDb(), await rawJournal());
    expect(await verifyJournal()).toEqual({ intact: false, total, anomalieIndex: index });
  });

});

describe('a clock set back', () => {
  async function appendAcrossSetBack(): Promise<void> {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-11-29T14:00:00.000Z'));
    await appendSome(2);
    vi.setSystemTime(new Date('2026-11-29T13:00:00.000Z'));
    await appendSome(2);
    await upsertRecord('chambres_hotel', { id: 'r' }, 'gerant');
  }

  test('leaves the chain intact and the newest list in append order', async () => {
    await appendAcrossSetBack();
    const all = await rawJournal();
    for (let i = 1; i < all.length; i++) expect(all[i].hash_precedent).toBe(all[i - 1].hash_courant);
    expect(await verifyJournal()).toEqual({ intact: true, total: 5 });
    expect((await readNewestJournal()).map((e) => e.id)).toEqual(all.map((e) => e.id).reverse());
  });

  test('still lets an edit after it be found', async () => {
    await appendAcrossSetBack();
    const all = await rawJournal();
    await (await openDb()).put(TABLE_JOURNAL, { ...all[3], details: 'falsifié' });
    expect(await verifyJournal()).toEqual({ intact: false, total: 5, anomalieIndex: 3 });
  });
});
