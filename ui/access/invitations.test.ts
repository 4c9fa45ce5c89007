import { expect, test, vi } from 'vitest';
import { buildInvitation, invitationCode, joinLink, prependInvitation, type Invitation } from './invitations';

test.each([
  [0, '000000'],
  [7, '000007'],
  [99_999, '099999'],
  [1_000_000, '000000'],
  [1_234_567, '234567'],
  [0xffffffff, '967295'],
])('code of the random value %i is %s', (value, code) => {
  expect(invitationCode(value)).toBe(code);
});

test('a code is drawn from crypto.getRandomValues, never from Math.random', () => {
  const random = vi.spyOn(Math, 'random');
  const secure = vi.spyOn(globalThis.crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
    (array as unknown as Uint32Array)[0] = 1_234_567;
    return array;
  });
  try {
    expect(invitationCode()).toBe('234567');
    expect(secure).toHaveBeenCalledTimes(1);
    expect(random).not.toHaveBeenCalled();
  } finally {
    secure.mockRestore();
    random.mockRestore();
  }
});

test.each([
  ['http://192.168.1.20:47820', 'http://192.168.1.20:47820/rejoindre-equipe?invite=042137'],
  ['http://192.168.1.20:47820/', 'http://192.168.1.20:47820/rejoindre-equipe?invite=042137'],
  ['http://127.0.0.1:5173//', 'http://127.0.0.1:5173/rejoindre-equipe?invite=042137'],
])('join link from %j', (base, link) => {
  expect(joinLink(base, '042137')).toBe(link);
});

test('record fields; an account without number gives ""; a 31st invitation drops the oldest', () => {
  const now = Date.UTC(2026, 0, 31, 23, 50, 0, 5);
  const inv = buildInvitation({ id: 'id-1', identifiant: 'awa', nom_complet: 'Awa', telephone_whatsapp: undefined }, 'http://h:1', now, '000123');
  expect(inv).toEqual({
    code: '000123',
    collaborateur_id: 'id-1',
    identifiant: 'awa',
    nom_complet: 'Awa',
    telephone_whatsapp: '',
    lien_local: 'http://h:1/rejoindre-equipe?invite=000123',
    cree_le: '2026-01-31T23:50:00.005Z',
    expire_le: '2026-02-01T00:05:00.005Z',
    expire_le_ms: now + 900_000,
    statut: 'active',
  });
  let list: Invitation[] = [];
  for (let i = 0; i < 31; i++) list = prependInvitation(list, { ...inv, code: String(i).padStart(6, '0') });
  expect(list).toHaveLength(30);
  expect(list[0].code).toBe('000030');
  expect(list[29].code).toBe('000001');
});
