// Theme, phone mode and form preferences of the signed-in account, and the phone's fitted title.
import { useEffect, useRef, useState } from 'preact/hooks';
import { clearFittedText, fitText } from '../platform/textFit';
import { isPhoneMode, watchPhoneMode } from '../kit/viewport';
import {
  applyFormPreferences,
  applyTheme,
  applyUserFormPreferences,
  defaultFormPreferences,
  readFormPreferences,
  readTheme,
  toggledTheme,
  watchOnScreenKeyboard,
  type Theme,
} from './display';
import type { FormPrefs } from './SettingsScreen';

/**
 * `prefsAccountId`: whose preferences apply (none while locked). `recheck`: values after whose
 * change the phone mode is read again (a screen change may follow a resize nobody reported).
 */
export function useDisplayPrefs(prefsAccountId: string | undefined, recheck: readonly unknown[]) {
  const [theme, setThemeState] = useState<Theme>(() => readTheme());
  const [phone, setPhone] = useState(() => isPhoneMode());
  const [formPrefs, setFormPrefsState] = useState<FormPrefs>(() => readFormPreferences());

  // Theme and form preferences follow the signed-in account; nothing is written under its keys
  // before this read. While locked nobody is signed in: the account that happens to be current
  // (the first one at start-up) must not lend its preferences to the screen nor to whoever
  // signs in next, so the device's own apply until then.
  useEffect(() => {
    const id = prefsAccountId;
    const t = readTheme(id);
    applyTheme(t, id);
    setThemeState(t);
    const prefs = readFormPreferences(id);
    applyFormPreferences(prefs, id);
    setFormPrefsState(prefs);
  }, [prefsAccountId]);

  // Phone mode follows the window; a change of mode brings that mode's form preferences.
  useEffect(() => {
    const stop = watchPhoneMode(setPhone);
    const stopKeyboard = watchOnScreenKeyboard();
    return () => {
      stop();
      stopKeyboard();
    };
  }, []);
  useEffect(() => setPhone(isPhoneMode()), recheck);
  const firstPhone = useRef(true);
  useEffect(() => {
    if (firstPhone.current) {
      firstPhone.current = false;
      return;
    }
    const prefs = readFormPreferences(prefsAccountId);
    applyFormPreferences(prefs, prefsAccountId);
    setFormPrefsState(prefs);
  }, [phone]);

  const toggleTheme = () => {
    const next = toggledTheme(theme);
    applyTheme(next, prefsAccountId);
    setThemeState(next);
  };
  const changeFormPrefs = (p: FormPrefs) => setFormPrefsState(applyUserFormPreferences(p, prefsAccountId));
  const resetFormPrefs = () => setFormPrefsState(applyFormPreferences(defaultFormPreferences(), prefsAccountId));

  return { theme, phone, formPrefs, toggleTheme, changeFormPrefs, resetFormPrefs };
}

/** Phones fit the header title to its line; wider screens drop any fitted size. Returns the title's ref. */
export function useTitleFit(): (el: HTMLHeadingElement | null) => void {
  const titleEl = useRef<HTMLHeadingElement | null>(null);
  useEffect(() => {
    const fit = () => {
      const el = titleEl.current;
      if (!el) return;
      if (isPhoneMode()) fitText(el, 10, 16.5);
      else clearFittedText(el);
    };
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  });
  return (el) => {
    titleEl.current = el;
  };
}

export type DisplayPrefs = ReturnType<typeof useDisplayPrefs>;
