// A phone's first join on three years of a hotel (60 000 cash movements, 20 000 stays), served by
// the bench server (bench/collab_join.sh starts it): Chromium on http://hotel.test:<port> (an
// insecure page, as on the hotel's Wi-Fi) at 4× CPU slow-down signs in and opens the stays
// module. Prints the bytes on the wire (compressed, as Chromium counted them) and the time from
// the sign-in click until the list shows its rows, against the same join at full CPU in the same
// run. Asserts no timing.
import { expect, test } from 'vitest';
import type { Browser, CDPSession, Page } from 'playwright-core';
import { launchBrowser } from '../tests/e2e/support/browser';
import { profiled } from './cpuProfile';

const PORT = Number(process.env.JOIN_PORT);
const PIN = process.env.JOIN_PIN ?? '';
const PASSWORD = process.env.JOIN_PASSWORD ?? '';
const STAYS_MODULE = 'Séjours, passages et registre';
const PHONE = { width: 390, height: 844 };
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);

interface Join {
  ms: number;
  wireBytes: number;
  snapshotBytes: number;
}

/** Bytes Chromium received for every request of the page (headers and compressed bodies). */
async function countWire(cdp: CDPSession): Promise<{ total(): number; snapshot(): number; statuses: string[] }> {
  const urls = new Map<string, string>();
  const statuses: string[] = [];
  cdp.on('Network.responseReceived', (e: { response: { url: string; status: number } }) => {
    if (e.response.url.includes('/api/')) statuses.push(`${new URL(e.response.url).pathname.slice(10)} ${e.response.status}`);
  });
  let total = 0;
  let snapshot = 0;
  cdp.on('Network.requestWillBeSent', (e: { requestId: string; request: { url: string } }) => urls.set(e.requestId, e.request.url));
  cdp.on('Network.loadingFinished', (e: { requestId: string; encodedDataLength: number }) => {
    total += e.encodedDataLength;
    if (urls.get(e.requestId)?.includes('/api/wifi/snapshot')) snapshot += e.encodedDataLength;
  });
  await cdp.send('Network.enable');
  return { total: () => total, snapshot: () => snapshot, statuses };
}

let joins = 0;

async function join(browser: Browser, slowDown: number): Promise<Join> {
  const context = await browser.newContext({ viewport: PHONE, isMobile: true, hasTouch: true });
  const page: Page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowDown });
  const wire = await countWire(cdp);
  await page.goto(`http://hotel.test:${PORT}/rejoindre-equipe`);
  await page.getByTestId('onglet-connexion-directe').click();
  await page.getByTestId('wifi-login-identifiant').fill('bench');
  await page.getByTestId('wifi-login-mdp').fill(PASSWORD);
  await page.getByTestId('wifi-login-pin').fill(PIN);
  const start = Date.now();
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
  await page.getByTestId('btn-menu-modules').waitFor({ timeout: 120_000 });
  const signedIn = Date.now() - start;
  const stages: string[] = [];
  const stage = (name: string) => stages.push(`${name} ${Date.now() - start}`);
  await profiled(page, `join-${slowDown}x-${++joins}`, async () => {
    await page.getByTestId('btn-menu-modules').click();
    stage('menu');
    await page.getByTestId('tiroir-modules').waitFor();
    stage('drawer');
    await page.getByTestId('tiroir-modules').getByRole('button', { name: STAYS_MODULE, exact: true }).click();
    stage('module clicked');
  });
  await page.getByTestId('module-module2').waitFor({ timeout: 120_000 });
  stage('module shown');
  const seen: string[] = [];
  await expect
    .poll(
      async () => {
        const text = (await page.getByTestId('module-module2').locator('.ws-count').first().textContent({ timeout: 1000 }).catch(() => null)) ?? '';
        if (seen.at(-1) !== text) seen.push(`${Date.now() - start}:${text}`);
        return text;
      },
      { timeout: 120_000, interval: 50 },
    )
    .toMatch(/^20\s?000 /);
  if (process.env.JOIN_TRACE) console.log(`join: trace stages ${stages.join(', ')}`);
  if (process.env.JOIN_TRACE) console.log(`join: trace counts ${seen.join(' | ')}`);
  const ms = Date.now() - start;
  if (process.env.JOIN_TRACE) console.log(`join: trace rate ${slowDown}: signed in ${signedIn} ms, list ${ms} ms; ${wire.statuses.join(', ')}`);
  const figures = { ms, wireBytes: wire.total(), snapshotBytes: wire.snapshot() };
  await context.close();
  return figures;
}

test('a phone joins three years of a hotel at 4x CPU slow-down', async () => {
  expect(PORT).toBeGreaterThan(0);
  const browser = await launchBrowser(['--host-resolver-rules=MAP hotel.test 127.0.0.1']);
  try {
    // Paired rounds, the slowed join first in each: the first of all is the one whose server builds
    // the revision's shared answer.
    const slow: Join[] = [];
    const full: Join[] = [];
    for (let i = 0; i < ROUNDS; i++) {
      slow.push(await join(browser, 4));
      full.push(await join(browser, 1));
    }
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const mb = (b: number) => (b / 1e6).toFixed(2);
    const s = (j: Join[]) => (median(j.map((x) => x.ms)) / 1000).toFixed(2);
    console.log(
      `join: first join on 80 000 records at 4x CPU (${ROUNDS} rounds, medians): ${mb(median(slow.map((x) => x.wireBytes)))} MB on the wire ` +
        `(snapshot ${mb(median(slow.map((x) => x.snapshotBytes)))} MB), ${s(slow)} s from sign-in to the stays list  [aim < 6 MB, < 5 s]`,
    );
    console.log(
      `join: the same at full CPU: ${s(full)} s = 4x CPU is ${(median(slow.map((x) => x.ms)) / median(full.map((x) => x.ms))).toFixed(2)}x the time; ` +
        `each round (4x / full, s): ${slow.map((x, i) => `${(x.ms / 1000).toFixed(1)}/${(full[i].ms / 1000).toFixed(1)}`).join(' ')}`,
    );
  } finally {
    await browser.close();
  }
});
