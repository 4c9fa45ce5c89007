// Credential digests: PBKDF2-HMAC-SHA-256 over the PIN or password with the account's salt.
// Every device (and the collaboration server, which only compares) must produce the same bytes,
// so the iteration count is a constant and not stored with the account. Where the page is not a
// secure context (a phone on plain HTTP over the LAN) there is no crypto.subtle: our own
// derivation (WebAssembly, else JavaScript) gives identical bytes; it runs in a worker, started and
// warmed while the PIN is typed, so the screen keeps responding, or, where no worker can start, on
// the page in short slices between event-loop turns.
import { bytesToHex, randomBytes } from '../platform/crypto';
import { keyWorker } from '../platform/keyWorker';

export const PBKDF2_ITERATIONS = 600_000;
export const SALT_BYTES = 16;
const DIGEST_BYTES = 32;
/** Longest stretch, in ms, the derivation on the page runs before letting input and paint through. */
const IN_PAGE_TICK_MS = 8;
/** Iterations of the warm-up run: enough for the engine to optimise the loop. */
const WARM_ITERATIONS = 60_000;

const encoder = new TextEncoder();

/** Two lower-case hexadecimal digits per byte. */
export function hex(bytes: Uint8Array): string {
  return bytesToHex(bytes);
}

/** Bytes of a hexadecimal text; a text with an odd length or a non-hex pair is rejected. */
export function bytesFromHex(text: string): Uint8Array {
  if (text.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(text)) throw new Error('Texte hexadécimal invalide.');
  const out = new Uint8Array(text.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(text.slice(i * 2, i * 2 + 2), 16);
  return out;
}

/** `length` secure random bytes as hex (32 characters for the default 16 bytes). */
export function newSalt(length = SALT_BYTES): string {
  return hex(randomBytes(length));
}

export function hasWebCryptoPbkdf2(): boolean {
  const subtle = globalThis.crypto?.subtle;
  return typeof subtle?.importKey === 'function' && typeof subtle.deriveBits === 'function';
}

/** Derivation through the platform's WebCrypto (fast, native). */
export async function pbkdf2WebCrypto(secret: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const subtle = globalThis.crypto.subtle;
  const key = await subtle.importKey('raw', encoder.encode(secret), 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    DIGEST_BYTES * 8,
  );
  return new Uint8Array(bits);
}

type Pbkdf2 = import('./pbkdf2Wasm').Pbkdf2;
let inPage: Promise<Pbkdf2> | null = null;

/** The page's own derivation, loaded on first use: WebAssembly when it can run, else JavaScript. */
function inPageDerivation(): Promise<Pbkdf2> {
  inPage ??= import('./pbkdf2Fast').then(async ({ pbkdf2Sha256 }) => {
    try {
      const { wasmPbkdf2 } = await import('./pbkdf2Wasm');
      return (await wasmPbkdf2(pbkdf2Sha256)) ?? pbkdf2Sha256;
    } catch {
      return pbkdf2Sha256;
    }
  });
  return inPage;
}

/** Resolves on the next task: a message to itself, which no timer clamping delays. */
function nextTask(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}

/** The same derivation on the page's thread, in short slices. */
export async function pbkdf2InPage(secret: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const derive = await inPageDerivation();
  // Lets input and paint through every few milliseconds, not after every slice.
  let since = performance.now();
  const yieldSometimes = async () => {
    if (performance.now() - since < IN_PAGE_TICK_MS) return;
    await nextTask();
    since = performance.now();
  };
  return derive(encoder.encode(secret), salt, iterations, yieldSometimes, 1_000);
}

const derivationWorker = keyWorker(() => new Worker(new URL('./pbkdf2Fast.worker.ts', import.meta.url), { type: 'module' }));

const pbkdf2InWorker = (secret: string, salt: Uint8Array, iterations: number) =>
  derivationWorker.derive({ secret: encoder.encode(secret), salt: salt.slice(), iterations });

/** True once the worker has answered: started, its module loaded and instantiated. */
let workerReady = false;
let workerStarting: Promise<boolean> | null = null;
let workerWarmed = false;

/** Starts the worker; a one-iteration request tells when it is up. */
function startWorker(): Promise<boolean> {
  workerStarting ??= pbkdf2InWorker('', new Uint8Array(SALT_BYTES), 1).then(
    () => (workerReady = true),
    () => false,
  );
  return workerStarting;
}

/** Starts the worker, then runs its loop once so that the engine has optimised it. */
function warmWorker(): void {
  if (workerWarmed) return;
  workerWarmed = true;
  void startWorker().then((up) => (up ? pbkdf2InWorker('000000', new Uint8Array(SALT_BYTES), WARM_ITERATIONS).catch(() => undefined) : undefined));
}

/** Starts and warms the derivation worker on pages that will need it (call when a sign-in form shows). */
export function warmDigests(): void {
  if (hasWebCryptoPbkdf2() || !derivationWorker.usable()) return;
  warmWorker();
}

/**
 * Our own derivation: in the worker once it is up; before that (a sign-in sent before the form
 * warmed it) on the page in slices, which is sooner than waiting for a worker to start, while the
 * worker starts for the next one; on the page too where no worker can start.
 */
export async function pbkdf2Fallback(secret: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  if (derivationWorker.usable()) {
    if (workerReady) {
      try {
        return await pbkdf2InWorker(secret, salt, iterations);
      } catch {
        // The worker died: derive on the page instead.
      }
    } else {
      // Started only, not warmed: a warm-up would take the processor from the page's derivation.
      void startWorker();
    }
  }
  return pbkdf2InPage(secret, salt, iterations);
}

/**
 * Digest of a secret (exactly as typed, not trimmed) with a salt given in hex: 64 lower-case hex
 * characters. Uses WebCrypto when present, the JS fallback otherwise.
 */
export async function credentialDigest(secret: string, saltHex: string, iterations = PBKDF2_ITERATIONS): Promise<string> {
  const salt = bytesFromHex(saltHex);
  if (hasWebCryptoPbkdf2()) {
    try {
      return hex(await pbkdf2WebCrypto(secret, salt, iterations));
    } catch {
      // Some engines expose subtle but refuse PBKDF2 (or throw outside a secure context).
    }
  }
  return hex(await pbkdf2Fallback(secret, salt, iterations));
}

/** Compares two digests without stopping at the first difference. */
export function digestsEqual(a: string, b: string): boolean {
  if (typeof a !== 'string' || typeof b !== 'string' || a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

// Credential rules shared by every screen that takes a PIN or a password.
export const PIN_LENGTH = 6;
export const PASSWORD_MIN_LENGTH = 6;

/** What a PIN input keeps of what was typed: digits only, six at most. */
export function sanitizePin(typed: string): string {
  return typed.replace(/[^0-9]/g, '').slice(0, PIN_LENGTH);
}

/** A PIN is typed twice wherever it is chosen: a typo would otherwise lock its holder out. */
export const PIN_MISMATCH_MESSAGE = 'Les deux codes PIN ne correspondent pas.';

export function isValidPin(pin: string): boolean {
  return /^[0-9]{6}$/.test(pin);
}

/** At least six characters (counted as characters, not UTF-16 units); no other rule. */
export function isValidPassword(password: string): boolean {
  return Array.from(password).length >= PASSWORD_MIN_LENGTH;
}
