// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  KEYBOARD_CLASS,
  applyFormPreferences,
  applyTheme,
  applyUserFormPreferences,
  defaultFormPreferences,
  isTextField,
  readFormPreferences,
  readTheme,
  updateKeyboardClass,
  watchOnScreenKeyboard,
} from './display';

const root = () => document.documentElement;

function setViewport(width: number, height = 800, coarse = false): void {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
  vi.stubGlobal('matchMedia', (q: string) => ({ matches: coarse && q === '(pointer: coarse)' }));
}

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute('data-theme');
  root().removeAttribute('style');
  root().className = '';
  setViewport(1280, 800);
});
afterEach(() => vi.unstubAllGlobals());

describe('theme per account', () => {
  test('A chooses dark, B light; signing in again as A shows dark', () => {
    applyTheme('sombre', 'A');
    expect(root().getAttribute('data-theme')).toBe('sombre');
    applyTheme('clair', 'B');
    expect(readTheme('A')).toBe('sombre');
    expect(readTheme('B')).toBe('clair');
    expect(localStorage.getItem('orvela-theme-A')).toBe('sombre');
    expect(localStorage.getItem('orvela-theme')).toBe('clair');
  });

  test('an account that never chose gets the theme last applied on the device', () => {
    applyTheme('sombre', 'A');
    expect(readTheme('B')).toBe('sombre');
    expect(readTheme()).toBe('sombre');
    expect(localStorage.getItem('orvela-theme-B')).toBeNull();
  });

  test('a stored value that is neither word falls back', () => {
    localStorage.setItem('orvela-theme-A', 'bleu');
    localStorage.setItem('orvela-theme', 'autre');
    expect(readTheme('A')).toBe('clair');
  });

  test('an unreadable store yields light and writes are ignored', () => {
    const broken = {
      getItem: () => { throw new Error('refusé'); },
      setItem: () => { throw new Error('refusé'); },
      removeItem: () => { throw new Error('refusé'); },
    };
    vi.stubGlobal('localStorage', broken);
    expect(readTheme('A')).toBe('clair');
    expect(() => applyTheme('sombre', 'A')).not.toThrow();
    expect(root().getAttribute('data-theme')).toBe('sombre');
    expect(readFormPreferences('A')).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
  });
});

describe('form display preferences', () => {
  const store = (key: string, rec: unknown) => localStorage.setItem(key, typeof rec === 'string' ? rec : JSON.stringify(rec));

  test('defaults per mode', () => {
    expect(readFormPreferences()).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    setViewport(390, 800);
    expect(readFormPreferences()).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    expect(defaultFormPreferences(true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
  });

  test.each([
    [{ hauteurChampPx: 70, espacementLibellePx: 1 }, { hauteurChampPx: 56, espacementLibellePx: 2 }],
    [{ hauteurChampPx: 0, espacementLibellePx: 20 }, { hauteurChampPx: 44, espacementLibellePx: 16 }],
    [{ hauteurChampPx: 'abc', espacementLibellePx: '6' }, { hauteurChampPx: 44, espacementLibellePx: 6 }],
    [{ hauteurChampPx: 30 }, { hauteurChampPx: 40, espacementLibellePx: 8 }],
    ['{pas du json', { hauteurChampPx: 44, espacementLibellePx: 8 }],
    ['[48, 6]', { hauteurChampPx: 44, espacementLibellePx: 8 }],
  ])('stored %j reads as %j', (rec, prefs) => {
    store('orvela-form-affichage', rec);
    expect(readFormPreferences()).toEqual(prefs);
  });

  test('A and B keep their own values; A\'s height and gap come back', () => {
    applyFormPreferences({ hauteurChampPx: 52, espacementLibellePx: 12 }, 'A');
    applyFormPreferences({ hauteurChampPx: 42, espacementLibellePx: 4 }, 'B');
    expect(root().style.getPropertyValue('--orvela-field-height')).toBe('42px');
    const a = readFormPreferences('A');
    expect(a).toEqual({ hauteurChampPx: 52, espacementLibellePx: 12 });
    applyFormPreferences(a, 'A');
    expect(root().style.getPropertyValue('--orvela-field-height')).toBe('52px');
    expect(root().style.getPropertyValue('--orvela-label-gap')).toBe('12px');
    // an account with no record of its own reads the device's last one
    expect(readFormPreferences('C')).toEqual(a);
  });

  test('apply clamps, writes both keys with schema 2 and carries the personalised flag forward', () => {
    store('orvela-form-affichage-A', { hauteurChampPx: 48, espacementLibellePx: 6, personnaliseParUtilisateur: true, versionSchema: 2 });
    expect(applyFormPreferences({ hauteurChampPx: 99, espacementLibellePx: 0.4 }, 'A')).toEqual({ hauteurChampPx: 56, espacementLibellePx: 2 });
    const expected = { hauteurChampPx: 56, espacementLibellePx: 2, personnaliseParUtilisateur: true, versionSchema: 2 };
    expect(JSON.parse(localStorage.getItem('orvela-form-affichage-A')!)).toEqual(expected);
    expect(JSON.parse(localStorage.getItem('orvela-form-affichage')!)).toEqual(expected);
  });

  test('phone and other modes keep separate records', () => {
    applyFormPreferences({ hauteurChampPx: 50, espacementLibellePx: 10 }, 'A');
    setViewport(390, 800);
    expect(readFormPreferences('A')).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    applyFormPreferences({ hauteurChampPx: 46, espacementLibellePx: 3 }, 'A');
    expect(localStorage.getItem('orvela-form-affichage-android-A')).toContain('"hauteurChampPx":46');
    setViewport(1280, 800);
    expect(readFormPreferences('A')).toEqual({ hauteurChampPx: 50, espacementLibellePx: 10 });
  });

  describe('on a phone, an unpersonalised 44/8 becomes 40/2', () => {
    beforeEach(() => setViewport(390, 800));
    const phoneDefaults = { hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 };

    test('migrated and rewritten under both keys', () => {
      store('orvela-form-affichage-android-A', { hauteurChampPx: 44, espacementLibellePx: 8, versionSchema: 2 });
      expect(readFormPreferences('A')).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
      expect(JSON.parse(localStorage.getItem('orvela-form-affichage-android-A')!)).toEqual(phoneDefaults);
      expect(JSON.parse(localStorage.getItem('orvela-form-affichage-android')!)).toEqual(phoneDefaults);
    });

    test.each([
      ['48/6 never personalised', { hauteurChampPx: 48, espacementLibellePx: 6 }, { hauteurChampPx: 48, espacementLibellePx: 6 }],
      ['44/8 chosen by the user', { hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: true }, { hauteurChampPx: 44, espacementLibellePx: 8 }],
    ])('%s is left unchanged', (_name, rec, prefs) => {
      store('orvela-form-affichage-android', rec);
      const before = localStorage.getItem('orvela-form-affichage-android');
      expect(readFormPreferences()).toEqual(prefs);
      expect(localStorage.getItem('orvela-form-affichage-android')).toBe(before);
    });

    test('moving a slider marks the record as chosen, so 44/8 survives the next read', () => {
      applyUserFormPreferences({ hauteurChampPx: 44, espacementLibellePx: 8 }, 'A');
      expect(JSON.parse(localStorage.getItem('orvela-form-affichage-android-A')!).personnaliseParUtilisateur).toBe(true);
      expect(readFormPreferences('A')).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
      // applying again without a slider keeps the flag
      applyFormPreferences(readFormPreferences('A'), 'A');
      expect(readFormPreferences('A')).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    });
  });
});

describe('on-screen keyboard', () => {
  const el = (html: string) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.appendChild(host);
    return host.firstElementChild as HTMLElement;
  };

  test.each([
    ['<input type="text">', true],
    ['<input>', true],
    ['<input type="checkbox">', false],
    ['<input type="range">', false],
    ['<input type="file">', false],
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<button>x</button>', false],
  ])('%s is a text field: %s', (html, expected) => {
    expect(isTextField(el(html))).toBe(expected);
  });

  test('set on a phone when a text field gets focus, never from 640 px', () => {
    setViewport(390, 800);
    const input = el('<input type="text">');
    updateKeyboardClass(input);
    expect(root().classList.contains(KEYBOARD_CLASS)).toBe(true);
    updateKeyboardClass(null);
    expect(root().classList.contains(KEYBOARD_CLASS)).toBe(false);
    setViewport(640, 800);
    updateKeyboardClass(input);
    expect(root().classList.contains(KEYBOARD_CLASS)).toBe(false);
  });

  test('tabbing from one input to the next keeps the class throughout; leaving all inputs removes it', async () => {
    vi.useFakeTimers();
    try {
      setViewport(390, 800);
      const stop = watchOnScreenKeyboard();
      const a = el('<input type="text">');
      const b = el('<input type="text">');
      const button = el('<button>ok</button>');
      a.focus();
      expect(root().classList.contains(KEYBOARD_CLASS)).toBe(true);
      b.focus(); // focusout of a, then focusin of b cancels the pending update
      expect(root().classList.contains(KEYBOARD_CLASS)).toBe(true);
      vi.advanceTimersByTime(100);
      expect(root().classList.contains(KEYBOARD_CLASS)).toBe(true);
      button.focus();
      vi.advanceTimersByTime(100);
      expect(root().classList.contains(KEYBOARD_CLASS)).toBe(false);
      b.focus();
      expect(root().classList.contains(KEYBOARD_CLASS)).toBe(true);
      stop();
      expect(root().classList.contains(KEYBOARD_CLASS)).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
