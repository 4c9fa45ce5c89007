// Credential digests in real Chromium: WebCrypto on 127.0.0.1, the JS fallback on a plain-HTTP
// LAN name (no secure context). Both must give the same bytes as an independent implementation.
import { expect, test } from 'vitest';
import { useHarness } from './support/harness';

const LAN_NAME = 'hotel.test';

// Computed with Python's hashlib.pbkdf2_hmac('sha256', …, 600000) for the harness cases.
const EXPECTED_FIRST = '93922e39f17be3ac82ee49e41b689b2f825ffcb9b18c64406350c92b4fa3c59c';

interface Result {
  error?: string;
  secure: boolean;
  webCrypto: boolean;
  randomUUID: boolean;
  uuid: string;
  digests: string[];
  fallback: string;
  chosen: string;
  fallbackMs: number;
  inPage: string;
  inPageMs: number;
  chosenMs: number;
  ticksDuringFallback: number;
  framesDuringFallback: number;
}

const h = useHarness({ allowedHosts: [LAN_NAME], browserArgs: [`--host-resolver-rules=MAP ${LAN_NAME} 127.0.0.1`] });

async function runAt(origin: string): Promise<Result> {
  const page = await h.browser.newPage();
  try {
    await page.goto(`${origin}/tests/e2e/harness/access-digest.html`);
    await page.waitForFunction(() => (window as unknown as { __result?: unknown }).__result, undefined, { timeout: 60_000 });
    return (await page.evaluate(() => (window as unknown as { __result: Result }).__result)) as Result;
  } finally {
    await page.close();
  }
}

test('same digests with WebCrypto (loopback) and with the fallback (LAN name, no secure context)', async () => {
  const port = new URL(h.vite.url).port;
  const local = await runAt(`http://127.0.0.1:${port}`);
  const lan = await runAt(`http://${LAN_NAME}:${port}`);
  expect(local.error).toBeUndefined();
  expect(lan.error).toBeUndefined();

  expect([local.secure, local.webCrypto, local.randomUUID]).toEqual([true, true, true]);
  expect([lan.secure, lan.webCrypto, lan.randomUUID]).toEqual([false, false, false]);
  expect(lan.uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

  expect(local.digests).toHaveLength(4);
  for (const d of local.digests) expect(d).toMatch(/^[0-9a-f]{64}$/);
  expect(lan.digests).toEqual(local.digests);
  expect(local.digests[0]).toBe(EXPECTED_FIRST);
  expect(new Set(local.digests).size).toBe(4);

  // The full 600 000-iteration derivation for "482916": fallback == WebCrypto == the page's choice.
  expect(local.fallback).toBe(local.chosen);
  expect(lan.chosen).toBe(local.chosen);
  // The fallback yields to the event loop while it works (the screen keeps painting).
  expect(lan.inPage).toBe(local.chosen);
  // The fallback runs in a worker: timers and frames of the page keep running meanwhile.
  expect(lan.ticksDuringFallback).toBeGreaterThan(3);
  expect(lan.framesDuringFallback).toBeGreaterThan(3);

  console.log(
    `PBKDF2 600k in Chromium: WebCrypto ${local.chosenMs.toFixed(0)} ms; JS fallback in a worker ` +
      `${local.fallbackMs.toFixed(0)} ms (loopback) / ${lan.chosenMs.toFixed(0)} ms (LAN name); ` +
      `JS on the page in slices ${lan.inPageMs.toFixed(0)} ms; page frames during the worker derivation ${lan.framesDuringFallback}`,
  );
});
