// Store benchmark in Chromium; prints figures, asserts no timing.
import { expect, test } from 'vitest';
import { launchBrowser } from '../tests/e2e/support/browser';
import { startVite } from '../tests/e2e/support/vite';
import type { BenchResult } from '../tests/e2e/harness/store-bench';

test('store: write path and table load against plain IndexedDB', async () => {
  const vite = await startVite();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(vite.url + 'tests/e2e/harness/store-bench.html');
    await page.waitForFunction(() => (window as unknown as { __ready?: boolean }).__ready === true);
    const r = await page.evaluate(() =>
      (window as unknown as { __runBench: () => Promise<BenchResult> }).__runBench(),
    );
    const f = (x: number) => x.toFixed(1);
    console.log(
      [
        `store: write path, ${r.saves} creations (2000 tombstones kept): ${f(r.writeMs)} ms (${(r.writeMs / r.saves).toFixed(3)} ms/save)` +
          ` | plain awaited puts: ${f(r.plainPutMs)} ms | ratio ${(r.writeMs / r.plainPutMs).toFixed(2)}x (aim <= ~3)`,
        `store: load + sort of ${r.rows} records: ${f(r.loadSortMs)} ms | plain getAll: ${f(r.plainGetAllMs)} ms` +
          ` | ratio ${(r.loadSortMs / r.plainGetAllMs).toFixed(2)}x`,
      ].join('\n'),
    );
    expect(r.writeMs).toBeGreaterThan(0);
  } finally {
    await browser.close();
    await vite.close();
  }
}, 600_000);
