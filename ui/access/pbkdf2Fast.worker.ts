// Derives credential digests off the page's thread on pages without WebCrypto. A "warm" request
// runs a short derivation so that the compiler has optimised the loop before the real one.
import { pbkdf2Sha256 } from './pbkdf2Fast';

interface Request {
  id: number;
  secret: Uint8Array;
  salt: Uint8Array;
  iterations: number;
}

self.onmessage = async (event: MessageEvent<Request>) => {
  const { id, secret, salt, iterations } = event.data;
  try {
    const key = await pbkdf2Sha256(secret, salt, iterations);
    self.postMessage({ id, key });
  } catch (e) {
    self.postMessage({ id, error: String(e) });
  }
};
