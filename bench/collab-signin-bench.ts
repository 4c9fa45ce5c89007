// Collaborator sign-in digest in Chromium: our derivation (WebAssembly) in its worker on an insecure
// page (http://hotel.test, as a phone sees the join page) against WebCrypto on a secure page, same
// run, paired medians; warm (worker started and warmed while the PIN is typed) and cold (a fresh
// page derives at once). Prints figures, asserts no timing.
import { expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from '../tests/e2e/support/browser';
import { startVite } from '../tests/e2e/support/vite';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 7);
const SALT = '00112233445566778899aabbccddeeff';
type Timed = { d: string; ms: number };
type W = { __timed(fn: string, s: string, h: string, n: number): Promise<Timed>; __warmDigests(): void };

async function open(browser: Browser, origin: string): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(`${origin}tests/e2e/harness/collab-digest.html`);
  await page.waitForFunction(() => (window as unknown as { __ready?: boolean }).__ready === true);
  return page;
}
const timed = (page: Page, fn: string, pin: string) =>
  page.evaluate(([f, p, s]) => (window as unknown as W).__timed(f, p, s, 600_000), [fn, pin, SALT] as const);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

test('collab sign-in digest: insecure page vs WebCrypto', async () => {
  const vite = await startVite({ allowedHosts: ['hotel.test'] });
  const browser = await launchBrowser(['--host-resolver-rules=MAP hotel.test 127.0.0.1']);
  try {
    const insecureOrigin = vite.url.replace('127.0.0.1', 'hotel.test');
    const secure = await open(browser, vite.url);
    const warmPage = await open(browser, insecureOrigin);
    await warmPage.evaluate(() => (window as unknown as W).__warmDigests());
    await warmPage.waitForTimeout(1500);
    const warm: number[] = [];
    const cold: number[] = [];
    const ms = { ref: [] as number[], warm: [] as number[], cold: [] as number[] };
    for (let i = 0; i < ROUNDS; i++) {
      const pin = String(100000 + i);
      const ref = await timed(secure, '__credentialDigest', pin);
      const w = await timed(warmPage, '__collabDigest', pin);
      const coldPage = await open(browser, insecureOrigin);
      const c = await timed(coldPage, '__collabDigest', pin);
      await coldPage.close();
      expect([w.d, c.d]).toEqual([ref.d, ref.d]);
      ms.ref.push(ref.ms);
      ms.warm.push(w.ms);
      ms.cold.push(c.ms);
      warm.push(w.ms / ref.ms);
      cold.push(c.ms / ref.ms);
    }
    console.log(
      `collab-signin: PBKDF2 600 000 on http://hotel.test vs WebCrypto on a secure page (${ROUNDS} pairs, median ratio): ` +
        `warm ${median(warm).toFixed(2)}x (aim <= 2) | cold ${median(cold).toFixed(2)}x (aim <= 3); medians: WebCrypto ` +
        `${median(ms.ref).toFixed(0)} ms, warm ${median(ms.warm).toFixed(0)} ms, cold ${median(ms.cold).toFixed(0)} ms`,
    );
  } finally {
    await browser.close();
    await vite.close();
  }
}, 600_000);
