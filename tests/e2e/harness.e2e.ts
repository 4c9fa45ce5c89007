import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from './support/browser';
import { startVite } from './support/vite';

let vite: Awaited<ReturnType<typeof startVite>>;
let browser: Browser;
beforeAll(async () => {
  vite = await startVite();
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await vite?.close();
});

test('harness pages run UI modules in Chromium', async () => {
  const page = await browser.newPage();
  await page.goto(vite.url + 'tests/e2e/harness/smoke.html');
  await page.waitForFunction(() => (window as unknown as { __result?: string }).__result);
  const digest = await page.evaluate(() => (window as unknown as { __result: string }).__result);
  expect(digest).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
});
