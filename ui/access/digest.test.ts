import { describe, expect, test, vi } from 'vitest';
import {
  bytesFromHex,
  credentialDigest,
  digestsEqual,
  hex,
  isValidPassword,
  isValidPin,
  newSalt,
  pbkdf2Fallback,
  pbkdf2InPage,
  pbkdf2WebCrypto,
  sanitizePin,
} from './digest';

// Real 600 000-iteration derivations; the CPU may be shared with other test files.
vi.setConfig({ testTimeout: 60_000 });

describe('hex helpers', () => {
  test('round trip, zero padding and lower case', () => {
    const bytes = new Uint8Array([0, 1, 0x0f, 0x10, 0xab, 0xff]);
    expect(hex(bytes)).toBe('00010f10abff');
    expect(Array.from(bytesFromHex('00010F10abff'))).toEqual(Array.from(bytes));
  });
  test.each(['abc', 'zz', '0g'])('refuses %j', (text) => {
    expect(() => bytesFromHex(text)).toThrow();
  });
  test('salts are 32 lower-case hex characters and differ', () => {
    const a = newSalt();
    const b = newSalt();
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(a).not.toBe(b);
    expect(newSalt(4)).toMatch(/^[0-9a-f]{8}$/);
  });
});

describe('credential digest', () => {
  test('independent vectors (RFC 7914 PBKDF2-HMAC-SHA-256; 600 000 iterations)', async () => {
    expect(await credentialDigest('passwd', hex(new TextEncoder().encode('salt')), 1)).toBe(
      '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc',
    );
    // Computed once with another implementation (Python hashlib).
    expect(await credentialDigest('123456', '000102030405060708090a0b0c0d0e0f')).toBe(
      '93922e39f17be3ac82ee49e41b689b2f825ffcb9b18c64406350c92b4fa3c59c',
    );
  });

  test('same PIN and salt give the same digest; another salt gives another one', async () => {
    const salt = '00112233445566778899aabbccddeeff';
    const a = await credentialDigest('482916', salt);
    expect(a).toMatch(/^[0-9a-f]{64}$/);
    expect(await credentialDigest('482916', salt)).toBe(a);
    expect(await credentialDigest('482916', 'ffeeddccbbaa99887766554433221100')).not.toBe(a);
    expect(await credentialDigest('482917', salt)).not.toBe(a);
  });

  test.each([
    ['123456', '000102030405060708090a0b0c0d0e0f', 1000],
    ['000000', 'ffffffffffffffffffffffffffffffff', 1000],
    ['', '00000000000000000000000000000000', 10],
    ['Mot dé passe ✓', 'ffeeddccbbaa99887766554433221100', 1000],
    [' avec espaces ', '0123456789abcdef0123456789abcdef', 1000],
    ['x'.repeat(200), 'aabbccddeeff00112233445566778899', 50],
  ])('WebCrypto and the fallback agree byte for byte (%j)', async (secret, saltHex, iterations) => {
    const salt = bytesFromHex(saltHex);
    const native = hex(await pbkdf2WebCrypto(secret, salt, iterations));
    const fallback = hex(await pbkdf2Fallback(secret, salt, iterations));
    expect(native).toMatch(/^[0-9a-f]{64}$/);
    expect(fallback).toBe(native);
    expect(hex(await pbkdf2InPage(secret, salt, iterations))).toBe(native);
  });

  test('the fallback alone reproduces the known vector', async () => {
    expect(hex(await pbkdf2Fallback('Mot dé passe ✓', bytesFromHex('ffeeddccbbaa99887766554433221100'), 1000))).toBe(
      'e36da3e005812bd34fc5bd8d71024c78c1893677a217f06c51c90aa6cede4c41',
    );
  });

  test('secrets are not trimmed', async () => {
    const salt = newSalt();
    expect(await credentialDigest(' abcdef', salt, 100)).not.toBe(await credentialDigest('abcdef', salt, 100));
  });

  test('digest comparison', () => {
    expect(digestsEqual('ab'.repeat(32), 'ab'.repeat(32))).toBe(true);
    expect(digestsEqual('ab'.repeat(32), 'ab'.repeat(31) + 'ac')).toBe(false);
    expect(digestsEqual('ab', 'abab')).toBe(false);
  });
});

describe('credential rules', () => {
  test.each([
    ['12a3b4', '1234'],
    ['1234567890', '123456'],
    ['١٢٣', ''],
    (['  98 76 54 ', '987654'] as [string, string]),
  ])('PIN input %j keeps %j', (typed, kept) => {
    expect(sanitizePin(typed)).toBe(kept);
  });
  test.each([
    ['123456', true],
    ['12345', false],
    ['1234567', false],
    ['12345a', false],
    ['', false],
  ])('PIN %j valid: %s', (pin, ok) => {
    expect(isValidPin(pin)).toBe(ok);
  });
  test.each([
    ['abcdef', true],
    ['abcde', false],
    ['      ', true],
    ['éèàùç€', true],
  ])('password %j valid: %s', (password, ok) => {
    expect(isValidPassword(password)).toBe(ok);
  });
});

describe('without a secure context', () => {
  test('credentialDigest falls back and gives the same result', async () => {
    const original = globalThis.crypto;
    const withoutSubtle = { getRandomValues: original.getRandomValues.bind(original) } as Crypto;
    Object.defineProperty(globalThis, 'crypto', { value: withoutSubtle, configurable: true });
    try {
      expect(globalThis.crypto.subtle).toBeUndefined();
      expect(await credentialDigest('Mot dé passe ✓', 'ffeeddccbbaa99887766554433221100', 1000)).toBe(
        'e36da3e005812bd34fc5bd8d71024c78c1893677a217f06c51c90aa6cede4c41',
      );
      expect(newSalt()).toMatch(/^[0-9a-f]{32}$/);
    } finally {
      Object.defineProperty(globalThis, 'crypto', { value: original, configurable: true });
    }
  });
});
