// Derives credential digests off the page's thread on pages without WebCrypto (a phone on plain
// HTTP): in WebAssembly where the engine has it, else in the specialised JavaScript (loaded only
// then, so that starting the worker fetches as little as possible). The module is instantiated as
// soon as the worker starts; a "warm" request (sent while the PIN is typed) runs a short
// derivation so that the engine has optimised the loop before the real one.
import { wasmPbkdf2, type Pbkdf2 } from './pbkdf2Wasm';

interface Request {
  id: number;
  secret: Uint8Array;
  salt: Uint8Array;
  iterations: number;
}

const javaScript = (): Promise<Pbkdf2> => import('./pbkdf2Fast').then((m) => m.pbkdf2Sha256);
const tooLong: Pbkdf2 = async (...args) => (await javaScript())(...args);
const derivation: Promise<Pbkdf2> = wasmPbkdf2(tooLong)
  .catch(() => null)
  .then((wasm) => wasm ?? javaScript());

self.onmessage = async (event: MessageEvent<Request>) => {
  const { id, secret, salt, iterations } = event.data;
  try {
    const derive = await derivation;
    const key = await derive(secret, salt, iterations);
    self.postMessage({ id, key });
  } catch (e) {
    self.postMessage({ id, error: String(e) });
  }
};
