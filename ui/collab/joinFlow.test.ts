import { describe, expect, it } from 'vitest';
import { firstAccessProblem, signInDigests, type JoinFields } from './joinFlow';
import { deviceLabel } from './api';

const ok: JoinFields = {
  identifiant: 'awa',
  motDePasse: 'secret1',
  pin: '135790',
  newMdp: 'monsecret',
  newMdpConfirm: 'monsecret',
  newPin: '975310',
  newPinConfirm: '975310',
};
const facts = { sel: '00'.repeat(16), aMotDePasse: true, premierAcces: true };

describe('first access checks, in their order', () => {
  it.each([
    [{ newMdp: 'court', newMdpConfirm: 'court' }, 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.'],
    [{ newMdpConfirm: 'autre!' }, 'La confirmation du nouveau mot de passe ne correspond pas.'],
    [{ newMdp: 'secret1', newMdpConfirm: 'secret1' }, 'Choisissez un mot de passe différent du mot de passe initial.'],
    [{ newPin: '12345', newPinConfirm: '12345' }, 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.'],
    [{ newPinConfirm: '000000' }, 'La confirmation du nouveau PIN ne correspond pas.'],
    [{ newPin: '135790', newPinConfirm: '135790' }, 'Choisissez un PIN personnel différent du PIN initial.'],
    [{}, null],
  ])('%o', (change, message) => {
    expect(firstAccessProblem({ ...ok, ...change }, facts)).toBe(message);
  });
  it('an account without password may keep any new password', () => {
    expect(firstAccessProblem({ ...ok, motDePasse: '', newMdp: 'secret1', newMdpConfirm: 'secret1' }, { ...facts, aMotDePasse: false })).toBeNull();
  });
});

describe('sign-in digests', () => {
  const fake = async (secret: string, salt: string) => `${secret}@${salt.slice(0, 4)}`;
  it('first access: the new credentials under one fresh salt; plain secrets never sent', async () => {
    const d = await signInDigests(ok, facts, fake);
    expect(d.pin_hash_hex).toBe('135790@0000');
    expect(d.mot_de_passe_hash_hex).toBe('secret1@0000');
    expect(d.nouveau_sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(d.nouveau_pin_hash_hex).toBe(`975310@${d.nouveau_sel_hex.slice(0, 4)}`);
    expect(d.nouveau_mdp_hash_hex).toBe(`monsecret@${d.nouveau_sel_hex.slice(0, 4)}`);
  });
  it('no password and no first access: empty texts for what is not computed', async () => {
    const d = await signInDigests(ok, { ...facts, aMotDePasse: false, premierAcces: false }, fake);
    expect(d).toEqual({ pin_hash_hex: '135790@0000', mot_de_passe_hash_hex: '', nouveau_sel_hex: '', nouveau_pin_hash_hex: '', nouveau_mdp_hash_hex: '' });
  });
});

describe('device label', () => {
  it.each([
    ['Mozilla/5.0 (Linux; android 14; Pixel 8)', 'Téléphone / Tablette Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Ordinateur Mac'],
    ['curl/8.0', 'Navigateur collaborateur'],
  ])('%s', (ua, label) => expect(deviceLabel(ua)).toBe(label));
});
