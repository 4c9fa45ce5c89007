// PBKDF2-HMAC-SHA-256 for one 32-byte block, specialised for credential digests on pages without
// WebCrypto (a phone on plain HTTP) where WebAssembly is missing too (pbkdf2Wasm.ts otherwise). The HMAC inner and outer states are computed once; each
// iteration is then two compressions of a single block whose padding is fixed (a 32-byte message
// after a 64-byte key block), with no allocation in the loop. The loop's compression is unrolled
// with the padding folded in (sha256Block.ts, generated); a whole unrolled iteration would be too
// large for the compiler.
import { compressPadded32, SHA256_K as K } from './sha256Block';

const IV = new Int32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);

/** One SHA-256 compression: `state` (8 words) over the 16 words at the start of `w` (64 words of room), into `out`. */
function compress(state: Int32Array, w: Int32Array, out: Int32Array): void {
  for (let i = 16; i < 64; i++) {
    const a = w[i - 15];
    const b = w[i - 2];
    const s0 = ((a >>> 7) | (a << 25)) ^ ((a >>> 18) | (a << 14)) ^ (a >>> 3);
    const s1 = ((b >>> 17) | (b << 15)) ^ ((b >>> 19) | (b << 13)) ^ (b >>> 10);
    w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
  }
  let a = state[0];
  let b = state[1];
  let c = state[2];
  let d = state[3];
  let e = state[4];
  let f = state[5];
  let g = state[6];
  let h = state[7];
  for (let i = 0; i < 64; i++) {
    const S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
    const t1 = (h + S1 + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
    const S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
    const t2 = (S0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    h = g;
    g = f;
    f = e;
    e = (d + t1) | 0;
    d = c;
    c = b;
    b = a;
    a = (t1 + t2) | 0;
  }
  out[0] = (state[0] + a) | 0;
  out[1] = (state[1] + b) | 0;
  out[2] = (state[2] + c) | 0;
  out[3] = (state[3] + d) | 0;
  out[4] = (state[4] + e) | 0;
  out[5] = (state[5] + f) | 0;
  out[6] = (state[6] + g) | 0;
  out[7] = (state[7] + h) | 0;
}

/** Plain SHA-256 from `state` over `bytes`, counting `prefixBytes` already hashed (whole blocks). */
function sha256From(state: Int32Array, bytes: Uint8Array, prefixBytes: number): Int32Array {
  const total = bytes.length + prefixBytes;
  const padded = new Uint8Array(Math.ceil((bytes.length + 9) / 64) * 64);
  padded.set(bytes);
  padded[bytes.length] = 0x80;
  const bits = total * 8;
  const view = new DataView(padded.buffer);
  view.setUint32(padded.length - 8, Math.floor(bits / 0x100000000));
  view.setUint32(padded.length - 4, bits >>> 0);
  const w = new Int32Array(64);
  let h = state.slice();
  for (let off = 0; off < padded.length; off += 64) {
    for (let i = 0; i < 16; i++) w[i] = view.getInt32(off + i * 4);
    const next = new Int32Array(8);
    compress(h, w, next);
    h = next;
  }
  return h;
}

function keyStates(key: Uint8Array): { inner: Int32Array; outer: Int32Array } {
  let k = key;
  if (k.length > 64) {
    const d = sha256From(IV, k, 0);
    k = new Uint8Array(32);
    const v = new DataView(k.buffer);
    for (let i = 0; i < 8; i++) v.setInt32(i * 4, d[i]);
  }
  const block = new Uint8Array(64);
  block.set(k);
  const w = new Int32Array(64);
  const state = (pad: number) => {
    for (let i = 0; i < 16; i++) {
      w[i] = ((block[i * 4] ^ pad) << 24) | ((block[i * 4 + 1] ^ pad) << 16) | ((block[i * 4 + 2] ^ pad) << 8) | (block[i * 4 + 3] ^ pad);
    }
    const out = new Int32Array(8);
    compress(IV, w, out);
    return out;
  };
  return { inner: state(0x36), outer: state(0x5c) };
}

/**
 * Runs `iterations` PBKDF2 rounds in slices, calling `progress(done)` between slices (and
 * awaiting it, so a caller may yield). Returns the 32-byte derived key.
 */
export async function pbkdf2Sha256(
  password: Uint8Array,
  salt: Uint8Array,
  iterations: number,
  progress?: (done: number) => unknown,
  slice = 20_000,
): Promise<Uint8Array> {
  const { inner, outer } = keyStates(password);
  // U1 = HMAC(password, salt || INT(1)).
  const first = new Uint8Array(salt.length + 4);
  first.set(salt);
  first[salt.length + 3] = 1;
  const innerDigest = sha256From(inner, first, 64);
  const t = new Int32Array(8);
  const u = new Int32Array(8);
  compressPadded32(outer, innerDigest, u);
  const acc = u.slice();
  for (let done = 1; done < iterations; ) {
    const end = Math.min(iterations, done + slice);
    for (; done < end; done++) {
      compressPadded32(inner, u, t);
      compressPadded32(outer, t, u);
      for (let i = 0; i < 8; i++) acc[i] ^= u[i];
    }
    if (progress) await progress(done);
  }
  const out = new Uint8Array(32);
  const view = new DataView(out.buffer);
  for (let i = 0; i < 8; i++) view.setInt32(i * 4, acc[i]);
  return out;
}
