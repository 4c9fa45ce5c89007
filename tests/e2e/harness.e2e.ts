import { expect, test } from 'vitest';
import { useHarness } from './support/harness';

const h = useHarness();

test('harness pages run UI modules in Chromium', async () => {
  const page = await h.browser.newPage();
  await page.goto(h.vite.url + 'tests/e2e/harness/smoke.html');
  await page.waitForFunction(() => (window as unknown as { __result?: string }).__result);
  const digest = await page.evaluate(() => (window as unknown as { __result: string }).__result);
  expect(digest).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
});
