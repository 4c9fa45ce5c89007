// Components loaded on first use with import(): the start-up bundle keeps only what the first
// screen needs. The chunks are embedded in the program, so a failed load is rare (an update
// between the page load and the first use, a phone losing the Wi-Fi), but it never leaves a
// blank area: the failure is said, with a retry.
import type { ComponentType, JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export const LAZY_LOADING = 'Chargement…';
export const LAZY_FAILED = "Cet écran n'a pas pu être chargé. Vérifiez que l'application est à jour, puis réessayez.";

export interface LazyView<P> {
  (props: P): JSX.Element | null;
  /** Starts the load ahead of the first render (shared with it); rejects when it fails. */
  preload(): Promise<ComponentType<P>>;
}

export interface LazyOptions {
  /** Nothing while loading (an overlay that shows nothing until it is needed). */
  quiet?: boolean;
}

export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>, options: LazyOptions = {}): LazyView<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;

  const preload = (): Promise<ComponentType<P>> => {
    if (loaded) return Promise.resolve(loaded);
    if (!pending) {
      pending = load().then(
        (component) => (loaded = component),
        (e: unknown) => {
          // Forgotten, so that "Réessayer" (or the next visit) asks again.
          pending = null;
          throw e;
        },
      );
    }
    return pending;
  };

  function View(props: P) {
    const [attempt, setAttempt] = useState(0);
    const [failed, setFailed] = useState(false);
    const [, setReady] = useState(0);
    // Started while rendering, not in an effect: effects wait for the next frame.
    const loading = loaded ? null : preload();
    useEffect(() => {
      if (!loading) return;
      let live = true;
      loading.then(
        () => live && setReady((n) => n + 1),
        () => live && setFailed(true),
      );
      return () => {
        live = false;
      };
    }, [attempt]);

    if (loaded) {
      const Loaded = loaded;
      return <Loaded {...props} />;
    }
    if (failed) {
      return (
        <div class="nv-message nv-error" role="alert" data-testid="chargement-echoue">
          <span>{LAZY_FAILED}</span>
          <button
            type="button"
            class="nv-btn nv-primary"
            onClick={() => {
              setFailed(false);
              setAttempt((n) => n + 1);
            }}
          >
            Réessayer
          </button>
        </div>
      );
    }
    if (options.quiet) return null;
    return (
      <div class="nv-loading" role="status" aria-live="polite">
        {LAZY_LOADING}
      </div>
    );
  }

  return Object.assign(View, { preload });
}
