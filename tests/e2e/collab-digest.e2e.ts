// The collaborator's credential digests on a page without a secure context (http://hotel.test,
// as a phone on the hotel Wi-Fi sees the join page), under the phone page's content security
// policy: the derivation (WebAssembly in its worker, or on the page) gives the same bytes as
// WebCrypto on a secure page. Under the same policy without 'wasm-unsafe-eval' the module is
// refused and the JavaScript fallback must give the same bytes.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './support/browser';
import { startVite } from './support/vite';

type Digest = (secret: string, saltHex: string, iterations: number) => Promise<string>;
type Digests = { __credentialDigest: Digest; __collabDigest: Digest; __inPageDigest: Digest };

/** The policy the collaboration server sends with every phone page, read from its definition. */
function phonePagePolicy(): string {
  const header = readFileSync('host/collab/static_files.h', 'utf8');
  const definition = /kPagePolicy =\s*((?:"[^"]*"\s*)+);/.exec(header);
  if (!definition) throw new Error('kPagePolicy introuvable dans host/collab/static_files.h');
  return [...definition[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('');
}

const PHONE_POLICY = phonePagePolicy();
const POLICIES: Record<string, string> = {
  'hotel.test': PHONE_POLICY,
  'sans-wasm.test': PHONE_POLICY.replace(" 'wasm-unsafe-eval'", ''),
};

let browser: Browser;
let vite: Awaited<ReturnType<typeof startVite>>;

beforeAll(async () => {
  execFileSync('wasm/pbkdf2/build', { stdio: 'inherit' });
  [vite, browser] = await Promise.all([
    startVite({ allowedHosts: Object.keys(POLICIES) }),
    launchBrowser(['--host-resolver-rules=MAP *.test 127.0.0.1']),
  ]);
  // Ahead of Vite's own handlers, so that every answer (the page, its worker) carries the policy.
  vite.server.middlewares.stack.unshift({
    route: '',
    handle: (req: IncomingMessage, res: ServerResponse, next: () => void) => {
      const policy = POLICIES[(req.headers.host ?? '').split(':')[0]];
      if (policy) res.setHeader('Content-Security-Policy', policy);
      next();
    },
  });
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

describe.each([
  ['hotel.test', true],
  ['sans-wasm.test', false],
])('insecure page on %s', (host, wasmAllowed) => {
  test(`WebAssembly ${wasmAllowed ? 'allowed' : 'refused'}; worker and page give the digests of WebCrypto`, async () => {
    const secure = await harness(vite.url);
    const insecure = await harness(vite.url.replace('127.0.0.1', host));
    const probe = await insecure.evaluate(async () => [
      isSecureContext,
      typeof crypto.subtle,
      await (window as unknown as { __wasmUsable(): Promise<boolean> }).__wasmUsable(),
    ]);
    expect(probe).toEqual([false, 'undefined', wasmAllowed]);
    for (const [secret, salt, iterations] of CASES) {
      const args = [secret, salt, iterations] as const;
      const expected = await secure.evaluate(([s, h, n]) => (window as unknown as Digests).__credentialDigest(s, h, n), args);
      const inWorker = await insecure.evaluate(([s, h, n]) => (window as unknown as Digests).__collabDigest(s, h, n), args);
      const onPage = await insecure.evaluate(([s, h, n]) => (window as unknown as Digests).__inPageDigest(s, h, n), args);
      expect([secret.length, iterations, inWorker, onPage]).toEqual([secret.length, iterations, expected, expected]);
    }
  });
});
