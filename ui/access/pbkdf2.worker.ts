// Derives credential digests off the page's thread, for pages without WebCrypto (a phone on
// plain HTTP): the pure-JS derivation then takes seconds, and the screen must keep responding.
import { pbkdf2 } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';

interface Request {
  id: number;
  secret: Uint8Array;
  salt: Uint8Array;
  iterations: number;
  length: number;
}

self.onmessage = (event: MessageEvent<Request>) => {
  const { id, secret, salt, iterations, length } = event.data;
  try {
    const key = pbkdf2(sha256, secret, salt, { c: iterations, dkLen: length });
    self.postMessage({ id, key });
  } catch (e) {
    self.postMessage({ id, error: String(e) });
  }
};
