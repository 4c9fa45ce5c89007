// The back step's last-in-first-out registry. Whatever is open on top (a calendar, a dialog, a
// drawer, a workspace view) registers a handler while it is shown; the shell's back step asks
// the newest first and performs its own navigation only when no handler consumed the step.
// It lives below the shell so that the workspace can register without importing the shell.
import { useLayoutEffect, useRef } from 'preact/hooks';

/** Returns true when it consumed the step (closed something, left a view). */
export type BackHandler = () => boolean;

export interface BackRegistry {
  /** Adds a handler on top; the returned function removes that handler (once, wherever it is). */
  register(handler: BackHandler): () => void;
  /** Offers the step to the handlers, newest first; true when one consumed it. */
  run(): boolean;
}

export function createBackRegistry(): BackRegistry {
  const handlers: { handler: BackHandler }[] = [];
  return {
    register(handler) {
      // A wrapper per registration: the same function registered twice is removed one at a time.
      const entry = { handler };
      handlers.push(entry);
      return () => {
        const i = handlers.lastIndexOf(entry);
        if (i >= 0) handlers.splice(i, 1);
      };
    },
    run() {
      // A handler may register or unregister others while it runs: walk a copy.
      for (const entry of [...handlers].reverse()) {
        if (handlers.includes(entry) && entry.handler()) return true;
      }
      return false;
    },
  };
}

const registry = createBackRegistry();

export const registerBack = (handler: BackHandler): (() => void) => registry.register(handler);
export const runBack = (): boolean => registry.run();

/**
 * Registers `handler` while `active`, in the layout phase so that a step raised right after the
 * render already finds it. The latest `handler` is called; its place in the order is the moment
 * it became active.
 */
export function useBackHandler(handler: BackHandler, active = true): void {
  const latest = useRef(handler);
  latest.current = handler;
  useLayoutEffect(() => (active ? registerBack(() => latest.current()) : undefined), [active]);
}
