// Phone-mode detection: the one viewport rule every screen adapts to, watched on resize and
// orientation change.

/** The parts of a window the display rules read (a real window in the app, a fake in tests). */
export type WindowLike = Pick<Window, 'innerWidth' | 'innerHeight'> & {
  matchMedia?: (q: string) => { matches: boolean };
  document?: { documentElement?: { clientWidth: number; clientHeight: number } };
};

function currentWindow(): WindowLike | undefined {
  return typeof window === 'undefined' ? undefined : window;
}

/** Phone mode: at most 639 wide, or a touch screen held sideways (≤ 500 high, ≤ 920 wide). */
export function isPhoneMode(win: WindowLike | undefined = currentWindow()): boolean {
  if (!win) return false;
  const root = win.document?.documentElement;
  const width = win.innerWidth || root?.clientWidth || 1024;
  const height = win.innerHeight || root?.clientHeight || 800;
  if (width <= 639) return true;
  let coarse = false;
  try {
    coarse = !!win.matchMedia?.('(pointer: coarse)').matches;
  } catch {
    coarse = false;
  }
  return coarse && height <= 500 && width <= 920;
}

/**
 * Calls back with the phone mode now (in an animation frame) and on every resize or
 * orientation change. Returns the function that stops watching.
 */
export function watchPhoneMode(onChange: (phone: boolean) => void): () => void {
  const win = currentWindow();
  if (!win || typeof window === 'undefined') {
    onChange(false);
    return () => {};
  }
  const run = () => onChange(isPhoneMode());
  const frame = window.requestAnimationFrame(run);
  window.addEventListener('resize', run);
  window.addEventListener('orientationchange', run);
  return () => {
    window.cancelAnimationFrame(frame);
    window.removeEventListener('resize', run);
    window.removeEventListener('orientationchange', run);
  };
}
