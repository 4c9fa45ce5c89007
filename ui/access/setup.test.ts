import { expect, test } from 'vitest';
import { setupStructure, validateSetup, WIZARD_DEFAULTS } from './setup';
import { pinStatus } from './signinLogic';

test.each([
  // No stand-in name when none was typed: documents would print it as the hotel's.
  [{}, { nomOrganisme: '', paysCode: 'CG', devise: 'FCFA', villeSignature: 'Brazzaville', signataireFonction: 'Le Directeur' }],
  [
    { nomOrganisme: '  Hôtel Océan ', paysCode: 'SN', villeSignature: '  ', signataireFonction: ' ', signataireNom: ' Awa ' },
    {
      nomOrganisme: 'Hôtel Océan',
      paysCode: 'SN',
      devise: 'FCFA',
      mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
      villeSignature: 'Brazzaville',
      signataireFonction: 'Le Responsable',
      signataireNom: 'Awa',
    },
  ],
  [{ paysCode: 'XX' }, { paysCode: 'CG', devise: 'FCFA', mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)' }],
  [{ paysCode: 'CD' }, { paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' }],
])('identity built from %j', (over, expected) => {
  const s = setupStructure({ ...WIZARD_DEFAULTS, ...over });
  expect(s).toMatchObject({ ...expected, niveaux: [], signataireTitre: '', afficherLogo: false, apposerSignature: false, apposerCachet: false });
});

test.each([
  ['proprietaire', '123456', '123456', null],
  [' ', '123456', '123456', "L'identifiant Propriétaire est obligatoire."],
  ['', '12', '', "L'identifiant Propriétaire est obligatoire."],
  ['chef', '12345', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
  ['chef', '', '', 'Le code PIN doit comporter exactement 6 chiffres.'],
  ['chef', '123456', '123465', 'Les deux codes PIN ne correspondent pas.'],
  ['chef', '123456', '', 'Les deux codes PIN ne correspondent pas.'],
])('finish with %j / PIN %j / confirmation %j', (identifiant, pin, confirmation, message) => {
  expect(validateSetup(identifiant, pin, confirmation)).toBe(message);
});

test.each([
  [0, false, 'Saisissez vos 6 chiffres'],
  [1, false, '1 / 6 chiffres saisis'],
  [5, false, '5 / 6 chiffres saisis'],
  [6, false, 'PIN complet — prêt à déverrouiller'],
  [6, true, 'Vérification sécurisée…'],
])('PIN status for %i digits (checking %s)', (n, checking, text) => {
  expect(pinStatus(n, checking)).toBe(text);
});
