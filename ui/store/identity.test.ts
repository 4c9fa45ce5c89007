import { beforeEach, expect, test } from 'vitest';
import { defaultStructure } from '../domain/identity';
import { readStructure, saveStructure } from './identity';
import { readNewestJournal, verifyJournal } from './journal';
import { readParametre, writeParametre } from './keyed';
import { freshDatabase } from './testing';

beforeEach(freshDatabase);

test('readStructure merges what is stored', async () => {
  expect((await readStructure()).paysCode).toBe('CG');
  await writeParametre('structure', { paysCode: 'TG', nomOrganisme: 'Auberge du Golfe' });
  const s = await readStructure();
  expect([s.paysCode, s.nomOrganisme, s.signataireFonction]).toEqual(['TG', 'Auberge du Golfe', 'Le Responsable']);
});

test('saveStructure stores and journals under the acting account, or "proprietaire"', async () => {
  const s = { ...defaultStructure(), nomOrganisme: 'Résidence Mfoa' };
  await saveStructure(s, 'gerant');
  expect(await readParametre('structure')).toEqual(s);
  await saveStructure({ ...s, devise: 'CDF' }, null);
  const [last, before] = await readNewestJournal(2);
  expect([before.utilisateur, before.action, before.cible, before.details]).toEqual(['gerant', 'MAJ_PARAMETRES', 'structure', 'Résidence Mfoa']);
  expect(last.utilisateur).toBe('proprietaire');
  expect((await verifyJournal()).intact).toBe(true);
});
