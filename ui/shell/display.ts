// Display decisions that adapt one interface to desktop, tablet and phone: the
// colour theme per account, form field height and label gap per mode and per account, and
// the on-screen keyboard marker. Every store access goes through the guarded key-value layer.
import { kvGet, kvSet } from '../platform/kv';
import { isPhoneMode } from '../kit/viewport';

/** The two colour themes, applied as `data-theme` on the root element. */
export type Theme = 'clair' | 'sombre';

/** Store keys, root class and style variables shared with the shell and the settings screen. */
export const THEME_KEY = 'orvela-theme';
export const FORM_PREFS_KEY = 'orvela-form-affichage';
export const FORM_PREFS_PHONE_KEY = 'orvela-form-affichage-android';
export const KEYBOARD_CLASS = 'orvela-kb-open';
export const FIELD_HEIGHT_VAR = '--orvela-field-height';
export const LABEL_GAP_VAR = '--orvela-label-gap';

/** Bounds of the two preferences, in CSS pixels (the settings sliders use them too). */
export const FIELD_HEIGHT_RANGE = { min: 40, max: 56 } as const;
export const LABEL_GAP_RANGE = { min: 2, max: 16 } as const;

/** Height of inputs and gap between label and input, in CSS pixels. */
export interface FormPreferences {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

/** The record kept in the store. */
export interface StoredFormPreferences extends FormPreferences {
  personnaliseParUtilisateur: boolean;
  versionSchema: 2;
}

function rootElement(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

const accountKey = (key: string, accountId?: string) => (accountId ? `${key}-${accountId}` : key);

/** The theme of an account, else the last one used on this device, else "clair". */
export function readTheme(accountId?: string): Theme {
  if (accountId) {
    const own = kvGet(accountKey(THEME_KEY, accountId));
    if (own === 'sombre' || own === 'clair') return own;
  }
  return kvGet(THEME_KEY) === 'sombre' ? 'sombre' : 'clair';
}

/** Puts the theme on the page and remembers it for the device and the account. */
export function applyTheme(theme: Theme, accountId?: string): void {
  rootElement()?.setAttribute('data-theme', theme);
  kvSet(THEME_KEY, theme);
  if (accountId) kvSet(accountKey(THEME_KEY, accountId), theme);
}

/** The other theme (header button, drawer entries). */
export function toggledTheme(theme: Theme): Theme {
  return theme === 'sombre' ? 'clair' : 'sombre';
}

/** Storage key of the form preferences for a mode. */
export function formPreferencesKey(phone: boolean = isPhoneMode()): string {
  return phone ? FORM_PREFS_PHONE_KEY : FORM_PREFS_KEY;
}

/** Defaults of a mode: 44/8 on desktop and tablet, 40/2 on phones. */
export function defaultFormPreferences(phone: boolean = isPhoneMode()): FormPreferences {
  return phone ? { hauteurChampPx: 40, espacementLibellePx: 2 } : { hauteurChampPx: 44, espacementLibellePx: 8 };
}

function clampInt(n: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(n)));
}

/** Height clamped to 40..56 px. */
export const clampFieldHeight = (n: number) => clampInt(n, FIELD_HEIGHT_RANGE.min, FIELD_HEIGHT_RANGE.max);
/** Gap clamped to 2..16 px. */
export const clampLabelGap = (n: number) => clampInt(n, LABEL_GAP_RANGE.min, LABEL_GAP_RANGE.max);

function parseRecord(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const v: unknown = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function storedNumber(v: unknown, fallback: number): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

function writeRecord(key: string, accountId: string | undefined, rec: StoredFormPreferences): void {
  const text = JSON.stringify(rec);
  kvSet(key, text);
  if (accountId) kvSet(accountKey(key, accountId), text);
}

/**
 * Form preferences of the current mode for an account (or the device): clamped, and on a
 * phone an unpersonalised desktop 44/8 is replaced by the phone defaults for good.
 */
export function readFormPreferences(accountId?: string): FormPreferences {
  const phone = isPhoneMode();
  const key = formPreferencesKey(phone);
  const defaults = defaultFormPreferences(phone);
  let text = accountId ? kvGet(accountKey(key, accountId)) : null;
  if (text === null) text = kvGet(key);
  const rec = parseRecord(text);
  if (!rec) return defaults;
  const height = clampFieldHeight(storedNumber(rec.hauteurChampPx, defaults.hauteurChampPx));
  const gap = clampLabelGap(storedNumber(rec.espacementLibellePx, defaults.espacementLibellePx));
  if (phone && rec.personnaliseParUtilisateur !== true && height === 44 && gap === 8) {
    const migrated: StoredFormPreferences = { ...defaultFormPreferences(true), personnaliseParUtilisateur: false, versionSchema: 2 };
    writeRecord(key, accountId, migrated);
    return defaultFormPreferences(true);
  }
  return { hauteurChampPx: height, espacementLibellePx: gap };
}

/** Whether the stored record (the account's, else the device's) was chosen by the user. */
export function isFormPreferencesPersonalised(accountId?: string, phone: boolean = isPhoneMode()): boolean {
  const key = formPreferencesKey(phone);
  const text = (accountId ? kvGet(accountKey(key, accountId)) : null) ?? kvGet(key);
  return parseRecord(text)?.personnaliseParUtilisateur === true;
}

/**
 * Sets the two style variables and stores the record for the current mode, keeping the stored
 * "chosen by the user" flag unless `personnalise` says otherwise. Returns the clamped values.
 */
export function applyFormPreferences(prefs: FormPreferences, accountId?: string, personnalise?: boolean): FormPreferences {
  const phone = isPhoneMode();
  const key = formPreferencesKey(phone);
  const height = clampFieldHeight(storedNumber(prefs.hauteurChampPx, defaultFormPreferences(phone).hauteurChampPx));
  const gap = clampLabelGap(storedNumber(prefs.espacementLibellePx, defaultFormPreferences(phone).espacementLibellePx));
  const root = rootElement();
  root?.style.setProperty(FIELD_HEIGHT_VAR, `${height}px`);
  root?.style.setProperty(LABEL_GAP_VAR, `${gap}px`);
  const flag = personnalise ?? isFormPreferencesPersonalised(accountId, phone);
  writeRecord(key, accountId, { hauteurChampPx: height, espacementLibellePx: gap, personnaliseParUtilisateur: flag, versionSchema: 2 });
  return { hauteurChampPx: height, espacementLibellePx: gap };
}

/**
 * What the settings sliders call: the user chose these values, so they are applied and marked
 * as personalised (a 44/8 chosen on a phone is then never migrated away).
 */
export function applyUserFormPreferences(prefs: FormPreferences, accountId?: string): FormPreferences {
  return applyFormPreferences(prefs, accountId, true);
}

/** An element that brings up the on-screen keyboard. */
export function isTextField(el: unknown): boolean {
  if (!el || typeof el !== 'object' || !('tagName' in el)) return false;
  const tag = String((el as Element).tagName).toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  const type = String((el as HTMLInputElement).type || '').toLowerCase();
  return type !== 'checkbox' && type !== 'range' && type !== 'file';
}

/** Sets or removes the keyboard class on the root element; `target` is the element gaining focus. */
export function updateKeyboardClass(target?: EventTarget | null): void {
  const root = rootElement();
  if (!root || typeof window === 'undefined') return;
  if (window.innerWidth >= 640) {
    root.classList.remove(KEYBOARD_CLASS);
    return;
  }
  const vv = window.visualViewport;
  const open =
    (!!vv && vv.height < 0.78 * window.innerHeight) || isTextField(document.activeElement) || isTextField(target);
  root.classList.toggle(KEYBOARD_CLASS, open);
}

/** Follows the on-screen keyboard until the returned function is called (which also clears the class). */
export function watchOnScreenKeyboard(): () => void {
  if (typeof window === 'undefined' || typeof document === 'undefined') return () => {};
  let pending: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (pending !== undefined) clearTimeout(pending);
    pending = undefined;
  };
  const onResize = () => updateKeyboardClass();
  const onFocusIn = (e: FocusEvent) => {
    cancel();
    updateKeyboardClass(e.target);
  };
  // Focus moving between two inputs passes through "nothing focused": wait before deciding.
  const onFocusOut = () => {
    cancel();
    pending = setTimeout(() => {
      pending = undefined;
      updateKeyboardClass();
    }, 40);
  };
  const vv = window.visualViewport;
  vv?.addEventListener('resize', onResize);
  window.addEventListener('resize', onResize);
  document.addEventListener('focusin', onFocusIn);
  document.addEventListener('focusout', onFocusOut);
  return () => {
    cancel();
    vv?.removeEventListener('resize', onResize);
    window.removeEventListener('resize', onResize);
    document.removeEventListener('focusin', onFocusIn);
    document.removeEventListener('focusout', onFocusOut);
    document.documentElement.classList.remove(KEYBOARD_CLASS);
  };
}
