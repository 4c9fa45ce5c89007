// Guarded access to the browser's key-value stores. Every read or write may throw (private
// mode, quota, storage disabled): failures are ignored and callers fall back to defaults.

type Area = 'local' | 'session';

function area(which: Area): Storage | null {
  try {
    return which === 'local' ? globalThis.localStorage ?? null : globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function kvGet(key: string, which: Area = 'local'): string | null {
  try {
    return area(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function kvSet(key: string, value: string, which: Area = 'local'): boolean {
  try {
    const s = area(which);
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function kvRemove(key: string, which: Area = 'local'): void {
  try {
    area(which)?.removeItem(key);
  } catch {
    /* ignored: defaults apply */
  }
}

/** JSON value or the fallback when absent or unreadable. */
export function kvGetJson<T>(key: string, fallback: T, which: Area = 'local'): T {
  const raw = kvGet(key, which);
  if (raw === null) return fallback;
  try {
    return JSON.parse(raw) as T;
  } catch {
    return fallback;
  }
}

export function kvSetJson(key: string, value: unknown, which: Area = 'local'): boolean {
  return kvSet(key, JSON.stringify(value), which);
}
