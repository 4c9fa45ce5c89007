// The device short identifier ("NRV-" + 8 upper-case hex). Derived from an installation id kept
// in the local store, so it stays the same for the life of the installation.
import { kvGet, kvSet } from './kv';
import { randomUuid, sha256HexSync } from './crypto';

export const INSTALLATION_KEY = 'orvela-installation-id-v1';

let cached: string | null = null;

export function deviceShortId(): string {
  if (cached) return cached;
  let installation = kvGet(INSTALLATION_KEY);
  if (!installation) {
    installation = randomUuid();
    // When the store cannot be written the id still holds for this window's lifetime.
    kvSet(INSTALLATION_KEY, installation);
  }
  cached = shortIdOf(installation);
  return cached;
}

export function shortIdOf(installation: string): string {
  return 'NRV-' + sha256HexSync(installation).slice(0, 8).toUpperCase();
}

/** Test helper: forget the cached value. */
export function resetDeviceIdCache(): void {
  cached = null;
}
