import { afterAll, beforeAll } from 'vitest';
import { mkdirSync } from 'node:fs';
import type { Browser } from 'playwright-core';
import { launchBrowser, SCREENSHOT_DIR } from './browser';
import { startVite } from './vite';

export type HarnessServer = Awaited<ReturnType<typeof startVite>>;

/**
 * For a test file that drives harness pages: a Vite server and a Chromium started before its
 * tests and closed after them, and the screenshot folder made. Read the fields inside tests.
 */
export function useHarness(
  opts: { allowedHosts?: string[]; browserArgs?: string[] } = {},
): { readonly vite: HarnessServer; readonly browser: Browser } {
  const running = {} as { vite: HarnessServer; browser: Browser };
  beforeAll(async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    running.vite = await startVite({ allowedHosts: opts.allowedHosts });
    running.browser = await launchBrowser(opts.browserArgs);
  });
  afterAll(async () => {
    await running.browser?.close();
    await running.vite?.close();
  });
  return running;
}
