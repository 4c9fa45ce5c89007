import { execFileSync } from 'node:child_process';
import { pbkdf2Sync } from 'node:crypto';
import { beforeAll, describe, expect, it } from 'vitest';
import { pbkdf2Sha256 } from './pbkdf2Fast';
import type { Pbkdf2 } from './pbkdf2Wasm';

const enc = new TextEncoder();
const hex = (b: Uint8Array) => Buffer.from(b).toString('hex');
const reference = (secret: Uint8Array, salt: Uint8Array, iterations: number) => pbkdf2Sync(secret, salt, iterations, 32, 'sha256').toString('hex');

let wasm: Pbkdf2;
let tooLongCalls = 0;

beforeAll(async () => {
  // The module is a build product: build it (a no-op when up to date) before the loader inlines it.
  execFileSync('wasm/pbkdf2/build', { stdio: 'inherit' });
  const { wasmPbkdf2 } = await import('./pbkdf2Wasm');
  const derive = await wasmPbkdf2((...args) => {
    tooLongCalls++;
    return pbkdf2Sha256(...args);
  });
  if (!derive) throw new Error('WebAssembly indisponible dans Node');
  wasm = derive;
}, 60_000);

const CASES: Array<[string, Uint8Array, Uint8Array, number]> = [
  ['PIN, 16-byte salt', enc.encode('135790'), new Uint8Array(16).fill(0xa5), 1000],
  ['one iteration', enc.encode('passwd'), enc.encode('salt'), 1],
  ['empty password', new Uint8Array(0), enc.encode('sel'), 3],
  ['accented password', enc.encode('mötdepässe·é'), new Uint8Array(16).map((_, i) => i * 17), 257],
  ['64-byte key (no hashing)', new Uint8Array(64).fill(7), new Uint8Array(16), 50],
  ['65-byte key (hashed first)', new Uint8Array(65).fill(7), new Uint8Array(16), 50],
  ['100-byte key', new Uint8Array(100).map((_, i) => i), new Uint8Array(16).fill(1), 50],
  ['51-byte salt (counter ends the first block)', enc.encode('x'), new Uint8Array(51).fill(3), 20],
  ['52-byte salt (padding spills into a second block)', enc.encode('x'), new Uint8Array(52).fill(3), 20],
  ['120-byte salt', enc.encode('y'), new Uint8Array(120).fill(9), 20],
  ['empty salt', enc.encode('y'), new Uint8Array(0), 5],
];

describe('PBKDF2-HMAC-SHA-256: WebAssembly and JavaScript give the bytes of the reference', () => {
  it('RFC 7914 vector', async () => {
    const expected = '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc';
    expect([hex(await wasm(enc.encode('passwd'), enc.encode('salt'), 1)), hex(await pbkdf2Sha256(enc.encode('passwd'), enc.encode('salt'), 1))]).toEqual([expected, expected]);
  });

  it.each(CASES)('%s', async (_label, secret, salt, iterations) => {
    const expected = reference(secret, salt, iterations);
    // Slices of 7 iterations: the state carried from one call to the next must add up to one run.
    const got = [hex(await wasm(secret, salt, iterations, undefined, 7)), hex(await pbkdf2Sha256(secret, salt, iterations, undefined, 7))];
    expect(got).toEqual([expected, expected]);
  });

  it('600 000 iterations (a real PIN digest), in the default slices', async () => {
    const [secret, salt] = [enc.encode('482916'), Buffer.from('00112233445566778899aabbccddeeff', 'hex')];
    expect(hex(await wasm(secret, salt, 600_000))).toBe(reference(secret, salt, 600_000));
  });

  it('inputs longer than the module buffer go to the JavaScript derivation', async () => {
    const before = tooLongCalls;
    const secret = new Uint8Array(5000).fill(0x41);
    expect([hex(await wasm(secret, enc.encode('sel'), 3)), tooLongCalls - before]).toEqual([reference(secret, enc.encode('sel'), 3), 1]);
  });

  it('derivations started together (each yielding between slices) do not mix their state', async () => {
    const tick = () => new Promise<void>((r) => setTimeout(r, 0));
    const inputs = ['111111', '222222', '333333'].map((pin, i) => [enc.encode(pin), new Uint8Array(16).fill(i), 2_000 + i] as const);
    const got = await Promise.all(inputs.map(([s, salt, n]) => wasm(s, salt, n, tick, 100).then(hex)));
    expect(got).toEqual(inputs.map(([s, salt, n]) => reference(s, salt, n)));
  });
});
