import { beforeEach, expect, test } from 'vitest';
import { deviceShortId, resetDeviceIdCache, shortIdOf, INSTALLATION_KEY } from './deviceId';

const store = new Map<string, string>();
beforeEach(() => {
  store.clear();
  resetDeviceIdCache();
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
    removeItem: (k: string) => void store.delete(k),
  };
});

test('NRV- and 8 upper-case hex, stable for the installation', () => {
  const id = deviceShortId();
  expect(id).toMatch(/^NRV-[0-9A-F]{8}$/);
  resetDeviceIdCache();
  expect(deviceShortId()).toBe(id);
  expect(id).toBe(shortIdOf(store.get(INSTALLATION_KEY)!));
});

test('another installation gets another id', () => {
  const first = deviceShortId();
  store.clear();
  resetDeviceIdCache();
  expect(deviceShortId()).not.toBe(first);
});
