import { expect, test } from 'vitest';
import { COUNTRIES, countryLabel, lookupCountry, mergeStructure, withCountry, defaultStructure } from './identity';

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
