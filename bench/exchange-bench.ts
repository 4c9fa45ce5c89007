// Exchange benchmark in Chromium; prints figures, asserts no timing.
import { expect, test } from 'vitest';
import { launchBrowser } from '../tests/e2e/support/browser';
import { startVite } from '../tests/e2e/support/vite';
import type { ExchangeBenchResult } from '../tests/e2e/harness/exchange-bench';

test('exchange: backup and sync package against one plain IndexedDB transaction', async () => {
  const vite = await startVite();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(vite.url + 'tests/e2e/harness/exchange-bench.html');
    await page.waitForFunction(() => (window as unknown as { __ready?: boolean }).__ready === true);
    const r = await page.evaluate(() => (window as unknown as { __runBench: () => Promise<ExchangeBenchResult> }).__runBench());
    const f = (x: number) => x.toFixed(0);
    const ratio = (x: number) => `ratio ${(x / r.plainMs).toFixed(2)}x (aim <= 2)`;
    console.log(
      [
        `exchange: plain IndexedDB transaction writing ${r.records} records: ${f(r.plainMs)} ms | key derivation (PBKDF2 600 000, apart): ${f(r.deriveMs)} ms`,
        `exchange: backup export of ${r.records} records (${(r.fileBytes / 1e6).toFixed(1)} MB file), derivation excluded: ${f(r.exportMs)} ms | ${ratio(r.exportMs)} | longest task ${f(r.exportLongest)} ms`,
        `exchange: backup restore, derivation excluded: ${f(r.restoreMs)} ms | ${ratio(r.restoreMs)} | longest task ${f(r.restoreLongest)} ms`,
        `exchange: sync package import of ${r.records} records into an empty device: ${f(r.importMs)} ms | ${ratio(r.importMs)} | longest task ${f(r.importLongest)} ms`,
        `exchange: sync package export: ${f(r.packageExportMs)} ms`,
        `exchange: backup steps alone, ms total/longest task: ${r.phases}`,
      ].join('\n'),
    );
    expect(r.plainMs).toBeGreaterThan(0);
  } finally {
    await browser.close();
    await vite.close();
  }
}, 600_000);
