// Hashing, UUIDs and random bytes that work in every context the UI runs in. A collaborator's
// phone loads the UI over plain HTTP from a LAN address: no secure context, so no crypto.subtle
// and no crypto.randomUUID there; the pure-JS fallback gives the same bytes.
import { sha256 } from '@noble/hashes/sha2.js';

const encoder = new TextEncoder();

export function bytesToHex(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += b.toString(16).padStart(2, '0');
  return out;
}

export function hasSubtle(): boolean {
  return typeof globalThis.crypto !== 'undefined' && typeof globalThis.crypto.subtle?.digest === 'function';
}

/** SHA-256 of the text's UTF-8 bytes, 64 lower-case hexadecimal characters. */
export async function sha256Hex(text: string): Promise<string> {
  const data = encoder.encode(text);
  if (hasSubtle()) {
    const digest = await globalThis.crypto.subtle.digest('SHA-256', data);
    return bytesToHex(new Uint8Array(digest));
  }
  return bytesToHex(sha256(data));
}

/** Synchronous SHA-256 (pure JS); for code that must stay inside an open IndexedDB transaction. */
export function sha256HexSync(text: string): string {
  return bytesToHex(sha256(encoder.encode(text)));
}

export function randomBytes(n: number): Uint8Array {
  const out = new Uint8Array(n);
  globalThis.crypto.getRandomValues(out);
  return out;
}

/** Random version-4 UUID. */
export function randomUuid(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') {
    try {
      return c.randomUUID();
    } catch {
      /* not a secure context: fall through */
    }
  }
  const b = randomBytes(16);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = bytesToHex(b);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
