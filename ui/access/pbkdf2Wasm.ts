// PBKDF2-HMAC-SHA-256 in WebAssembly (compiled from wasm/pbkdf2/pbkdf2.c by the build), for
// pages without WebCrypto: about 1.6 times as fast as the specialised JavaScript. The module is
// inlined in the bundle so that it needs no request of its own. It runs in slices: between two
// calls the engine may swap in its optimised code, and a caller on the page can yield.
import moduleUrl from '../../wasm/pbkdf2/out/pbkdf2.wasm?url&inline';

export type Pbkdf2 = (
  password: Uint8Array,
  salt: Uint8Array,
  iterations: number,
  progress?: (done: number) => unknown,
  slice?: number,
) => Promise<Uint8Array>;

interface Exports {
  memory: WebAssembly.Memory;
  io_buffer(): number;
  io_capacity(): number;
  pbkdf2_begin(keyLength: number, saltLength: number): number;
  pbkdf2_run(rounds: number): void;
  pbkdf2_finish(): void;
}

/** The module's bytes as built (the inlined data URL decoded). */
export function moduleBytes(): Uint8Array {
  const base64 = moduleUrl.slice(moduleUrl.indexOf(',') + 1);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * The derivation over an instance of the module, or null where WebAssembly is missing or refused
 * (an engine without it, a page whose policy forbids compiling). Inputs too long for the module's
 * buffer (never a PIN or a password in practice) go to `tooLong`.
 */
export async function wasmPbkdf2(tooLong: Pbkdf2, bytes: Uint8Array = moduleBytes()): Promise<Pbkdf2 | null> {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') return null;
  let x: Exports;
  try {
    const { instance } = await WebAssembly.instantiate(bytes as BufferSource);
    x = instance.exports as unknown as Exports;
  } catch {
    return null;
  }
  // The module holds one derivation's state: a second one waits for the first to end.
  let queue: Promise<unknown> = Promise.resolve();

  const run: Pbkdf2 = async (password, salt, iterations, progress, slice = 10_000) => {
    if (password.length + salt.length + 4 > x.io_capacity()) return tooLong(password, salt, iterations, progress, slice);
    const io = () => new Uint8Array(x.memory.buffer, x.io_buffer(), x.io_capacity());
    io().set(password);
    io().set(salt, password.length);
    if (x.pbkdf2_begin(password.length, salt.length) !== 0) throw new Error('dérivation impossible');
    for (let done = 1; done < iterations; ) {
      const rounds = Math.min(slice, iterations - done);
      x.pbkdf2_run(rounds);
      done += rounds;
      if (progress) await progress(done);
    }
    x.pbkdf2_finish();
    const key = io().slice(0, 32);
    io().fill(0);
    return key;
  };

  return (password, salt, iterations, progress, slice) => {
    const result = queue.then(() => run(password, salt, iterations, progress, slice));
    queue = result.catch(() => undefined);
    return result;
  };
}
