import { beforeEach, describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { evaluateIndicators } from '../domain/records';
import { openDb, TABLE_COMPTES } from './db';
import { eraseExamples, loadExamples } from './examples';
import { readParametre, readMeta, writeMeta, writeParametre } from './keyed';
import { deleteRecords, readRecord, readTable, upsertRecord } from './records';
import { restoreTables } from './restore';
import { freshDatabase, rawJournal } from './testing';
import { readTombstones } from './tombstones';

beforeEach(freshDatabase);

const journalTail = async () => (await rawJournal()).map((e) => `${e.action} ${e.cible} ${e.details}`);

describe('examples', () => {
  test('16 then 0, with envelope and computed fields', async () => {
    expect(await loadExamples('proprietaire')).toBe(16);
    expect(await loadExamples('proprietaire')).toBe(0);
    expect(await journalTail()).toEqual(['GENERATION_EXEMPLES tous_modules nb=16', 'GENERATION_EXEMPLES tous_modules nb=0']);
    const stay = await readRecord('sejours_passages', 'ex-module2-3');
    expect(stay).toMatchObject({
      numero_fiche: 'SEJ-NRV-103', montant_total: 36000, reste_a_payer: 11000, op_uuid: 'op-ex-module2-3',
      version_enregistrement: 1, est_exemple: true, est_formation: false,
    });
    expect(stay?.cree_le).toBe(stay?.modifie_le);
    expect((await readTable('reservations_hotel')).map((r) => r.reste_a_payer)).toEqual([50000, 20000, 18000]);
    expect(await readTombstones()).toEqual([]);
  });

  test('indicators of the loaded examples', async () => {
    await loadExamples('proprietaire');
    const figures = [];
    for (const m of MODULES) figures.push(evaluateIndicators(m, await readTable(m.table)).map((v) => v.valeur));
    expect(figures).toEqual([[90000, 0, 1, 4], [116000, 11000, 1, 3], [40000, 88000, 1, 3], [16000, 2, 3], [124500, 24000, 100500, 2]]);
  });

  test('a deleted example comes back with version 1; an edited one survives erasing', async () => {
    await loadExamples('proprietaire');
    // an edit that does not carry the flag keeps the stored one
    await upsertRecord('chambres_hotel', { id: 'ex-module1-1', statut: 'Occupée' }, 'gerant');
    await deleteRecords('chambres_hotel', ['ex-module1-2'], 'gerant');
    expect(await loadExamples('proprietaire')).toBe(1);
    expect((await readRecord('chambres_hotel', 'ex-module1-2'))?.version_enregistrement).toBe(1);
    // a form saving an example writes est_exemple false: it is then the user's
    await upsertRecord('chambres_hotel', { id: 'ex-module1-3', est_exemple: false }, 'gerant');
    expect(await eraseExamples('proprietaire')).toBe(15);
    expect((await readTable('chambres_hotel')).map((r) => r.id)).toEqual(['ex-module1-3']);
  });

  test("erasing keeps the user's own room", async () => {
    await loadExamples('proprietaire');
    const mine = await upsertRecord('chambres_hotel', { numero_chambre: 'CH-999' }, 'gerant');
    const tombstones = await readTombstones();
    expect(await eraseExamples('gerant')).toBe(16);
    expect(await readTable('chambres_hotel')).toEqual([mine]);
    for (const m of MODULES.slice(1)) expect(await readTable(m.table)).toEqual([]);
    expect((await journalTail()).at(-1)).toBe('EFFACEMENT_EXEMPLES tous_modules nb=16');
    expect(await readTombstones()).toEqual(tombstones);
  });
});

describe('restore', () => {
  test('replaces present tables as they are, stores the structure, leaves the rest', async () => {
    await loadExamples('proprietaire');
    await deleteRecords('caisse_reception', ['ex-module5-1'], 'gerant');
    const db = await openDb();
    await db.put(TABLE_COMPTES, { id: 'c1', identifiant: 'gerant', role: 'gestionnaire', actif: true });
    const row = { id: 'z', numero_chambre: 'CH-7', version_enregistrement: 9, op_uuid: 'o', cree_le: 'a', modifie_le: 'b', est_exemple: false, est_formation: true };
    const result = await restoreTables(
      { application: 'x', exporte_le: 'y', chambres_hotel: [row], sejours_passages: [], structure: { nomOrganisme: 'Hôtel Test' }, inconnue: [row] },
      'proprietaire',
    );
    expect(result).toEqual({ tablesRestaurees: 2, lignesRestaurees: 1, structure: { nomOrganisme: 'Hôtel Test' } });
    expect(await readTable('chambres_hotel')).toEqual([row]);
    expect(await readTable('sejours_passages')).toEqual([]);
    expect(await readTable('reservations_hotel')).toHaveLength(3);
    expect(await readParametre('structure')).toEqual({ nomOrganisme: 'Hôtel Test' });
    expect(await db.count(TABLE_COMPTES)).toBe(1);
    expect(await readTombstones()).toHaveLength(1);
    expect((await journalTail()).at(-1)).toBe('RESTAURATION_SAUVEGARDE base_locale tables=2;lignes=1');
  });

  test('a row without an id leaves every table as it was and journals nothing', async () => {
    await loadExamples('proprietaire');
    const before = await rawJournal();
    const rooms = await readTable('chambres_hotel');
    await expect(restoreTables({ chambres_hotel: [{ id: 'ok' }], sejours_passages: [{ pas_d_id: 1 }] }, 'p')).rejects.toThrow();
    expect(await readTable('chambres_hotel')).toEqual(rooms);
    expect(await readTable('sejours_passages')).toHaveLength(3);
    expect(await rawJournal()).toEqual(before);
  });

  test('without a structure the result says none', async () => {
    expect(await restoreTables({ menage_chambres: [] }, 'p')).toEqual({ tablesRestaurees: 1, lignesRestaurees: 0, structure: null });
  });
});

test('keyed entries of parametres and meta', async () => {
  expect(await readParametre('structure')).toBeUndefined();
  await writeParametre('structure', { nomOrganisme: 'A' });
  await writeMeta('invitations_equipe', [{ code: '123456' }]);
  expect(await readParametre('structure')).toEqual({ nomOrganisme: 'A' });
  expect(await readMeta('invitations_equipe')).toEqual([{ code: '123456' }]);
  expect(await readMeta('structure')).toBeUndefined();
});
