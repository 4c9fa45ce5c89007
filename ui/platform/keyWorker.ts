// A key-derivation worker seen from the page: started on first use, one promise per request
// (matched by id), and, once it fails to start or dies, every waiting request refused and the
// worker never tried again, so that callers fall back to the page.
type Pending = { resolve: (key: Uint8Array) => void; reject: (e: Error) => void };
type Reply = { id: number; key?: Uint8Array; error?: string };

export interface KeyWorker {
  /** False once the worker could not start or died (or workers do not exist here). */
  usable(): boolean;
  /** Posts `message` with a fresh `id`; resolves with the derived key the worker sends back. */
  derive(message: Record<string, unknown>): Promise<Uint8Array>;
}

/** `create` must hold the literal `new Worker(new URL('./x.worker.ts', import.meta.url), …)` for the bundler. */
export function keyWorker(create: () => Worker): KeyWorker {
  let worker: Worker | null = null;
  let broken = false;
  let nextId = 1;
  const pending = new Map<number, Pending>();

  const fail = () => {
    broken = true;
    worker?.terminate();
    worker = null;
    for (const p of pending.values()) p.reject(new Error('worker indisponible'));
    pending.clear();
  };

  const started = (): Worker | null => {
    if (worker || broken) return worker;
    if (typeof Worker !== 'function') return null;
    try {
      worker = create();
    } catch {
      broken = true;
      return null;
    }
    worker.onmessage = (event: MessageEvent<Reply>) => {
      const p = pending.get(event.data.id);
      if (!p) return;
      pending.delete(event.data.id);
      if (event.data.key instanceof Uint8Array) p.resolve(event.data.key);
      else p.reject(new Error(event.data.error ?? 'dérivation impossible'));
    };
    worker.onerror = fail;
    worker.onmessageerror = fail;
    return worker;
  };

  return {
    usable: () => !broken && typeof Worker === 'function',
    derive(message) {
      const w = started();
      if (!w) return Promise.reject(new Error('worker indisponible'));
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        w.postMessage({ ...message, id });
      });
    },
  };
}
