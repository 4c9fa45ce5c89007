// Credential digests for the join screen. With WebCrypto (secure pages) the shared digest is
// used; without it (a phone on plain HTTP) the specialised derivation runs in a worker, started
// and warmed while the PIN is typed; where no worker can start it runs on the page in slices.
import { bytesFromHex, credentialDigest, hasWebCryptoPbkdf2, hex, PBKDF2_ITERATIONS } from '../access/digest';
import { pbkdf2Sha256 } from './pbkdf2Fast';
import { keyWorker } from '../platform/keyWorker';

const encoder = new TextEncoder();
const WARM_ITERATIONS = 60_000;

const fastWorker = keyWorker(() => new Worker(new URL('./pbkdf2Fast.worker.ts', import.meta.url), { type: 'module' }));

const inWorker = (secret: Uint8Array, salt: Uint8Array, iterations: number) => fastWorker.derive({ secret, salt, iterations });

/** Starts and warms the worker on pages that will need it (call when the sign-in form shows). */
export function warmDigests(): void {
  if (hasWebCryptoPbkdf2()) return;
  inWorker(new Uint8Array(6), new Uint8Array(16), WARM_ITERATIONS).catch(() => undefined);
}

const yieldToPage = () => new Promise<void>((r) => setTimeout(r, 0));

export async function collabDigest(secret: string, saltHex: string, iterations = PBKDF2_ITERATIONS): Promise<string> {
  if (hasWebCryptoPbkdf2()) return credentialDigest(secret, saltHex, iterations);
  const salt = bytesFromHex(saltHex);
  const bytes = encoder.encode(secret);
  try {
    return hex(await inWorker(bytes, salt, iterations));
  } catch {
    return hex(await pbkdf2Sha256(bytes, salt, iterations, yieldToPage, 5_000));
  }
}
