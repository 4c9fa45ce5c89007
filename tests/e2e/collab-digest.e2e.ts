// The collaborator's credential digests on a page without a secure context (http://hotel.test,
// as a phone on the hotel Wi-Fi sees the join page): the specialised derivation in its worker
// gives the same bytes as WebCrypto on a secure page, for a table of inputs.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './support/browser';
import { startVite } from './support/vite';

type Digest = (secret: string, saltHex: string, iterations: number) => Promise<string>;
type Digests = { __credentialDigest: Digest; __collabDigest: Digest };

let browser: Browser;
let vite: Awaited<ReturnType<typeof startVite>>;

beforeAll(async () => {
  [vite, browser] = await Promise.all([startVite({ allowedHosts: ['hotel.test'] }), launchBrowser(['--host-resolver-rules=MAP hotel.test 127.0.0.1'])]);
});
afterAll(async () => {
  await browser?.close();
  await vite?.close();
});

async function harness(origin: string): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(`${origin}tests/e2e/harness/collab-digest.html`);
  await page.waitForFunction(() => (window as unknown as { __ready?: boolean }).__ready === true);
  return page;
}

const CASES: Array<[string, string, number]> = [
  ['135790', '00112233445566778899aabbccddeeff', 600_000],
  ['', 'ffffffffffffffffffffffffffffffff', 2],
  ['mötdepässe·é', '0123456789abcdef0123456789abcdef', 1_000],
  ['x'.repeat(100), 'a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5', 10],
];

test('insecure page: same digests as WebCrypto on a secure page', async () => {
  const secure = await harness(vite.url);
  const insecure = await harness(vite.url.replace('127.0.0.1', 'hotel.test'));
  expect(await insecure.evaluate(() => [isSecureContext, typeof crypto.subtle])).toEqual([false, 'undefined']);
  for (const [secret, salt, iterations] of CASES) {
    const args = [secret, salt, iterations] as const;
    const expected = await secure.evaluate(([s, h, n]) => (window as unknown as Digests).__credentialDigest(s, h, n), args);
    const got = await insecure.evaluate(([s, h, n]) => (window as unknown as Digests).__collabDigest(s, h, n), args);
    expect([secret.length, iterations, got]).toEqual([secret.length, iterations, expected]);
  }
});
