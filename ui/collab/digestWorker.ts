// Credential digests for the join screen. With WebCrypto (secure pages) the shared digest is
// used; without it (a phone on plain HTTP) the specialised derivation runs in a worker, started
// and warmed while the PIN is typed; where no worker can start it runs on the page in slices.
import { bytesFromHex, credentialDigest, hasWebCryptoPbkdf2, hex, PBKDF2_ITERATIONS } from '../access/digest';
import { pbkdf2Sha256 } from './pbkdf2Fast';

const encoder = new TextEncoder();
const WARM_ITERATIONS = 60_000;

type Pending = { resolve: (key: Uint8Array) => void; reject: (e: Error) => void };
let worker: Worker | null = null;
let broken = false;
let nextId = 1;
const pending = new Map<number, Pending>();

function fail(): void {
  broken = true;
  worker?.terminate();
  worker = null;
  for (const p of pending.values()) p.reject(new Error('worker indisponible'));
  pending.clear();
}

function derivationWorker(): Worker | null {
  if (worker || broken || typeof Worker !== 'function') return worker;
  try {
    worker = new Worker(new URL('./pbkdf2Fast.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    broken = true;
    return null;
  }
  worker.onmessage = (event: MessageEvent<{ id: number; key?: Uint8Array; error?: string }>) => {
    const p = pending.get(event.data.id);
    if (!p) return;
    pending.delete(event.data.id);
    if (event.data.key instanceof Uint8Array) p.resolve(event.data.key);
    else p.reject(new Error(event.data.error ?? 'dérivation impossible'));
  };
  worker.onerror = fail;
  worker.onmessageerror = fail;
  return worker;
}

function inWorker(secret: Uint8Array, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const w = derivationWorker();
  if (!w) return Promise.reject(new Error('worker indisponible'));
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    w.postMessage({ id, secret, salt, iterations });
  });
}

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
