import { describe, expect, it } from 'vitest';
import { pbkdf2Sha256 } from './pbkdf2Fast';

const enc = new TextEncoder();
const hex = (b: Uint8Array) => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');

async function webCrypto(secret: Uint8Array, salt: Uint8Array, iterations: number): Promise<string> {
  const key = await crypto.subtle.importKey('raw', secret as BufferSource, 'PBKDF2', false, ['deriveBits']);
  return hex(new Uint8Array(await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations }, key, 256)));
}

describe('specialised PBKDF2-HMAC-SHA-256', () => {
  it('RFC 7914 vector', async () => {
    expect(hex(await pbkdf2Sha256(enc.encode('passwd'), enc.encode('salt'), 1))).toBe(
      '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc',
    );
  });
  it.each([
    ['PIN, 16-byte salt', enc.encode('135790'), new Uint8Array(16).fill(0xa5), 1000],
    ['empty password', new Uint8Array(0), enc.encode('sel'), 3],
    ['accented password', enc.encode('mötdepässe·é'), new Uint8Array(16).map((_, i) => i * 17), 257],
    ['64-byte key (no hashing)', new Uint8Array(64).fill(7), new Uint8Array(16), 50],
    ['100-byte key (hashed first)', new Uint8Array(100).map((_, i) => i), new Uint8Array(16).fill(1), 50],
    ['55-byte salt (two-block first round)', enc.encode('x'), new Uint8Array(55).fill(3), 20],
    ['120-byte salt', enc.encode('y'), new Uint8Array(120).fill(9), 20],
  ])('%s: same bytes as WebCrypto', async (_label, secret, salt, iterations) => {
    expect(hex(await pbkdf2Sha256(secret, salt, iterations, undefined, 7))).toBe(await webCrypto(secret, salt, iterations));
  });
});
