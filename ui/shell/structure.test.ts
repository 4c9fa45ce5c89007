import 'fake-indexeddb/auto';
import { expect, test } from 'vitest';
import { readParametre, writeParametre } from '../store/keyed';
import { readNewestJournal, verifyJournal } from '../store/journal';
import { COUNTRIES, countryLabel, lookupCountry, mergeStructure, readStructure, saveStructure, withCountry, defaultStructure } from './structure';

test('thirteen countries, unknown codes fall back to the Republic of Congo', () => {
  expect(COUNTRIES.length).toBe(13);
  expect(lookupCountry('SN').indicatif).toBe('+221');
  expect(lookupCountry('ZZ').code).toBe('CG');
  expect(lookupCountry(undefined).nom).toBe('République du Congo');
  expect(countryLabel(lookupCountry('GA'))).toBe('Gabon (+241 — FCFA)');
});

test.each([
  ['CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
  ['SN', 'FCFA', 'Sénégal\nDevise : FCFA (XOF)'],
  ['CM', 'FCFA', 'Cameroun\nDevise : FCFA (XAF)'],
])('choosing %s rewrites currency and mentions', (code, devise, mentions) => {
  const s = withCountry({ ...defaultStructure(), mentionsDroite: 'texte saisi' }, code);
  expect(s.paysCode).toBe(code);
  expect(s.devise).toBe(devise);
  expect(s.mentionsDroite).toBe(mentions);
});

test('stored members merge over the defaults', () => {
  const s = mergeStructure({ nomOrganisme: 'Hôtel Kintélé', signataireNom: 'A. Mabiala' });
  expect(s.nomOrganisme).toBe('Hôtel Kintélé');
  expect(s.signataireFonction).toBe('Le Responsable');
  expect(s.villeSignature).toBe('Brazzaville');
  expect(mergeStructure('nonsense').nomOrganisme).toBe('Mon Entreprise');
  expect(mergeStructure(null).niveaux).toEqual([]);
});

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
