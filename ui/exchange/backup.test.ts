import { IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { defaultStructure } from '../domain/identity';
import { base64ToBytes, type FileSaveResult } from '../platform/fileSaver';
import { openDb, TABLE_COMPTES, TABLE_PARAMETRES } from '../store/db';
import { loadExamples } from '../store/examples';
import { deleteRecords, readTable, upsertRecord } from '../store/records';
import { freshDatabase, rawJournal } from '../store/testing';
import { readTombstones } from '../store/tombstones';
import { readStoredCloses, replaceStoredCloses } from '../store/cashCloses';
import { exportBackup, restoreBackup } from './backup';
import { RESTORE_FAILED } from './backupFile';

const structure = { ...defaultStructure(), nomOrganisme: 'Hôtel du Fleuve' };
const PHRASE = 'sauvegarde du soir';

beforeEach(freshDatabase);
afterEach(() => vi.restoreAllMocks());

/** Every row of every table of the database, tables by name. */
async function wholeDatabase(): Promise<Record<string, unknown[]>> {
  const db = await openDb();
  const out: Record<string, unknown[]> = {};
  for (const name of [...db.objectStoreNames]) out[name] = await db.getAll(name as never);
  return out;
}

/** Exports through the real flow and returns the text the file saver was given. */
async function exportedText(): Promise<string> {
  let content = '';
  const save = vi.fn(async (_n: string, _t: string, base64: string): Promise<FileSaveResult> => {
    content = new TextDecoder().decode(base64ToBytes(base64));
    return { ok: true, chemin: 'x', message: 'Fichier enregistré dans : /tmp/x' };
  });
  const out = await exportBackup(PHRASE, structure, save, new Date(1765620000123));
  expect(out).toEqual({ closed: true, saved: true, message: 'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /tmp/x' });
  expect(save).toHaveBeenCalledWith('nrv-sauvegarde-1765620000123.orvela.json', 'application/json', expect.any(String), false);
  return content;
}

async function fillStore(): Promise<void> {
  await loadExamples('proprietaire');
  const db = await openDb();
  await db.put(TABLE_COMPTES, { id: 'c1', identifiant: 'gerant', role: 'gestionnaire', actif: true });
  await upsertRecord('chambres_hotel', { id: 'r-train', numero_chambre: 'CH-T' }, 'gerant', true);
}

describe('export then restore', () => {
  test('deleted records come back with their ids and versions, later ones go, tombstones of restored ids go', async () => {
    await fillStore();
    await upsertRecord('chambres_hotel', { id: 'ex-module1-1', prix_unitaire: 41000 }, 'gerant');
    const before = await readTable('chambres_hotel');
    const text = await exportedText();
    await deleteRecords('chambres_hotel', ['ex-module1-1', 'ex-module1-2'], 'gerant');
    await deleteRecords('caisse_reception', ['ex-module5-1'], 'gerant');
    await upsertRecord('sejours_passages', { id: 'nouveau', client_nom: 'Après export' }, 'gerant');

    const out = await restoreBackup(text, PHRASE, 'gerant');
    expect(out).toEqual({ ok: true, result: expect.objectContaining({ tablesRestaurees: 5, lignesRestaurees: 17 }), message: 'Sauvegarde restaurée : 5 module(s), 17 fiche(s).' });
    expect(await readTable('chambres_hotel')).toEqual(before);
    expect((await readTable('chambres_hotel')).find((r) => r.id === 'ex-module1-1')?.version_enregistrement).toBe(2);
    expect((await readTable('sejours_passages')).map((r) => r.id)).not.toContain('nouveau');
    // every restored id is live again: no tombstone would delete it on another device
    expect(await readTombstones()).toEqual([]);
    expect((await rawJournal()).at(-1)).toMatchObject({ utilisateur: 'gerant', action: 'RESTAURATION_SAUVEGARDE', cible: 'base_locale', details: 'tables=5;lignes=17' });
    await expect((await openDb()).get(TABLE_PARAMETRES, 'structure')).resolves.toEqual({ cle: 'structure', valeur: structure });
  });

  test.each([
    ['wrong passphrase', (t: string) => t, 'autre phrase secrète'],
    ['one number inside donnees changed', (t: string) => t.replace(/("donnees": \[\n {4})(\d+)/, (_m, a, n) => a + ((Number(n) + 1) % 256)), PHRASE],
    ['text that is not JSON', (t: string) => t.slice(0, -3), PHRASE],
  ])('%s: the generic message and nothing changed', async (_name, damage, phrase) => {
    await fillStore();
    const text = damage(await exportedText());
    await deleteRecords('chambres_hotel', ['ex-module1-1'], 'gerant');
    const before = await wholeDatabase();
    expect(await restoreBackup(text, phrase, 'gerant')).toEqual({ ok: false, error: RESTORE_FAILED });
    expect(await wholeDatabase()).toEqual(before);
  });

  test('a store failure while writing the third table leaves every table, the identity and the journal as before', async () => {
    await fillStore();
    const text = await exportedText();
    await deleteRecords('chambres_hotel', ['ex-module1-1'], 'gerant');
    await upsertRecord('reservations_hotel', { id: 'apres', client_nom: 'X' }, 'gerant');
    const db = await openDb();
    await db.put(TABLE_PARAMETRES, { cle: 'structure', valeur: { ...structure, nomOrganisme: 'Avant restauration' } });
    const before = await wholeDatabase();

    const third = MODULES[2].table;
    const put = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args: Parameters<typeof put>) {
      if (this.name === third) throw new DOMException('Quota dépassé', 'QuotaExceededError');
      return put.apply(this, args);
    });
    expect(await restoreBackup(text, PHRASE, 'gerant')).toEqual({ ok: false, error: RESTORE_FAILED });
    vi.restoreAllMocks();
    expect(await wholeDatabase()).toEqual(before);
  });

  test('the closed cash days travel in the backup and come back on restore; training closes stay on the device', async () => {
    await fillStore();
    const day28 = { jour: '28/11/2026', le: '2026-11-28T21:00:00.000Z', par: 'gerant', especesComptees: 94000 };
    await replaceStoredCloses([day28]);
    await replaceStoredCloses([{ jour: '28/11/2026', par: 'stagiaire' }], true);
    const text = await exportedText();
    await replaceStoredCloses([{ jour: '29/11/2026', le: 'x' }]);
    await replaceStoredCloses([], true);

    expect((await restoreBackup(text, PHRASE, 'gerant')).ok).toBe(true);
    expect(await readStoredCloses()).toEqual([day28]);
    expect(await readStoredCloses(true)).toEqual([]);
  });

  test('a backup made before the closes travelled leaves the closed days as they are', async () => {
    const { encryptBackup } = await import('./backupFile');
    const day28 = { jour: '28/11/2026', le: 'x' };
    await replaceStoredCloses([day28]);
    const file = await encryptBackup({ application: 'x', chambres_hotel: [] }, PHRASE, 1000);
    expect((await restoreBackup(JSON.stringify(file), PHRASE, 'p')).ok).toBe(true);
    expect(await readStoredCloses()).toEqual([day28]);
  });

  test('a payload without one module keeps that module; a 5-character passphrase is refused', async () => {
    const { encryptBackup } = await import('./backupFile');
    await fillStore();
    const file = await encryptBackup({ application: 'x', chambres_hotel: [] }, PHRASE, 1000);
    const caisse = await readTable('caisse_reception');
    expect((await restoreBackup(JSON.stringify(file), PHRASE, 'p')).ok).toBe(true);
    expect(await readTable('chambres_hotel')).toEqual([]);
    expect(await readTable('caisse_reception')).toEqual(caisse);
    expect(await restoreBackup(JSON.stringify(file), 'abcde', 'p')).toEqual({ ok: false, error: 'La phrase secrète doit contenir au moins 6 caractères.' });
  });
});

test('loading examples again lifts the tombstone of an example deleted before', async () => {
  await loadExamples('p');
  await deleteRecords('menage_chambres', ['ex-module4-1'], 'p');
  await deleteRecords('chambres_hotel', ['pas-un-exemple'], 'p');
  expect(await loadExamples('p')).toBe(1);
  expect((await readTombstones()).map((t) => t.id)).toEqual(['pas-un-exemple']);
});

test('export failing before the file saver keeps the dialog open with its message', async () => {
  const save = vi.fn();
  expect(await exportBackup('court', structure, save)).toEqual({ closed: false, error: 'La phrase secrète doit contenir au moins 6 caractères.' });
  const failing = vi.fn(async (): Promise<FileSaveResult> => ({ ok: false, chemin: 'x', message: "Échec d'enregistrement Windows : disque plein" }));
  expect(await exportBackup(PHRASE, structure, failing)).toEqual({ closed: true, saved: false, message: "Échec d'enregistrement Windows : disque plein" });
  expect(save).not.toHaveBeenCalled();
});
