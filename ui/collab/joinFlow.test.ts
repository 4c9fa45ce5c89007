import { createHmac, pbkdf2Sync } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { firstAccessProblem, hmacHex, signInDigests, signInProofs, type JoinFields } from './joinFlow';
import { deviceLabel, type Fetcher } from './api';
import { collaboratorLogin } from './joinActions';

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

const nodeHmac = (key: string, message: string) => createHmac('sha256', Buffer.from(key, 'utf8')).update(message, 'utf8').digest('hex');

describe('sign-in proofs', () => {
  it.each([
    ['a PIN digest and a nonce', 'ab'.repeat(32), 'cd'.repeat(32)],
    ['an empty message', 'ab'.repeat(32), ''],
    ['a key longer than a block', 'e5'.repeat(64), '0f'.repeat(32)],
    ['accented text', 'clé-é', 'nonce·à'],
  ])('HMAC-SHA-256 of %s: the same bytes as Node', (_label, key, message) => {
    expect(hmacHex(key, message)).toBe(nodeHmac(key, message));
  });

  it.each([
    [
      'PIN and password',
      { pin_hash_hex: 'b2'.repeat(32), mot_de_passe_hash_hex: 'c3'.repeat(32), nouveau_sel_hex: '', nouveau_pin_hash_hex: '', nouveau_mdp_hash_hex: '' },
    ],
    [
      'PIN alone, first access',
      { pin_hash_hex: 'a1'.repeat(32), mot_de_passe_hash_hex: '', nouveau_sel_hex: '11'.repeat(16), nouveau_pin_hash_hex: '22'.repeat(32), nouveau_mdp_hash_hex: '33'.repeat(32) },
    ],
  ])('%s: the current digests never leave, the new ones do', (_label, digests) => {
    const nonce = '5e'.repeat(32);
    const sent = signInProofs(digests, nonce);
    expect(sent).toEqual({
      nonce,
      pin_preuve_hex: nodeHmac(digests.pin_hash_hex, nonce),
      mot_de_passe_preuve_hex: digests.mot_de_passe_hash_hex ? nodeHmac(digests.mot_de_passe_hash_hex, nonce) : '',
      nouveau_sel_hex: digests.nouveau_sel_hex,
      nouveau_pin_hash_hex: digests.nouveau_pin_hash_hex,
      nouveau_mdp_hash_hex: digests.nouveau_mdp_hash_hex,
    });
  });
});

describe('direct sign-in requests', () => {
  it('asks a fresh nonce once the digests are made, and sends the proofs for it', async () => {
    const salt = '5a'.repeat(16);
    const nonces = ['n1'.repeat(32), 'n2'.repeat(32)];
    const calls: { url: string; body?: Record<string, string> }[] = [];
    const fetcher: Fetcher = async (url, init) => {
      calls.push({ url, body: init.body ? JSON.parse(String(init.body)) : undefined });
      const answer = url.startsWith('/api/wifi/salt')
        ? { ok: true, sel_hex: salt, a_mot_de_passe: true, premier_acces: false, nonce: nonces[calls.length - 1] }
        : { ok: true, token: 't'.repeat(64), compte: { identifiant: 'awa' } };
      return new Response(JSON.stringify(answer), { status: 200 });
    };
    const fields: JoinFields = { ...ok, motDePasse: 'secret1', pin: '135790' };
    const r = await collaboratorLogin({ identifiant: 'awa', fields, facts: null, redeemed: '', fetcher, onFacts: () => undefined });
    expect('answer' in r).toBe(true);
    expect(calls.map((c) => c.url)).toEqual(['/api/wifi/salt?identifiant=awa', '/api/wifi/salt?identifiant=awa', '/api/wifi/login']);
    const sent = calls[2].body!;
    const digest = (secret: string) => pbkdf2Sync(secret, Buffer.from(salt, 'hex'), 600_000, 32, 'sha256').toString('hex');
    expect(sent.nonce).toBe(nonces[1]);
    expect(sent.pin_preuve_hex).toBe(nodeHmac(digest('135790'), nonces[1]));
    expect(sent.mot_de_passe_preuve_hex).toBe(nodeHmac(digest('secret1'), nonces[1]));
    expect(sent).not.toHaveProperty('pin_hash_hex');
    expect(sent).not.toHaveProperty('mot_de_passe_hash_hex');
  }, 30_000);
});
