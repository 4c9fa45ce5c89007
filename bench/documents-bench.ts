// Documents in Chromium: a 1 000-row list PDF (build + render) against a 10-row one, and a
// 1 000-row CSV import through the write path against 1 000 plain IndexedDB puts. Prints the
// figures against their peers of the same run; asserts no timing.
import { expect, test } from 'vitest';
import { launchBrowser } from '../tests/e2e/support/browser';
import { startVite } from '../tests/e2e/support/vite';

test('documents: 1 000-row PDF and 1 000-row CSV import', async () => {
  const vite = await startVite({ optimize: ['pdfmake/build/pdfmake.js', 'pdfmake/build/vfs_fonts.js'] });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(vite.url + 'tests/e2e/harness/documents-bench.html');
    await page.waitForFunction(() => (window as unknown as { __ready?: boolean }).__ready === true);
    const pdf = await page.evaluate(() => (window as any).__pdfBench());
    const csv = await page.evaluate(() => (window as any).__importBench());
    const ms = (x: number) => `${x.toFixed(0)} ms`;
    console.log(
      [
        `documents: 1 000-row list PDF, build + render (median of 3): ${ms(pdf.bigMs)} (aim < 3000 ms, ${(pdf.bytes / 1024).toFixed(0)} KiB) | 10-row list: ${ms(pdf.smallMs)} | ratio ${(pdf.bigMs / pdf.smallMs).toFixed(2)}x | first load of the writer and fonts: ${ms(pdf.loadMs)}`,
        `documents: 1 000-row CSV import through the write path: ${ms(csv.importMs)} | 1 000 plain IndexedDB puts, one transaction each: ${ms(csv.plainMs)} | ratio ${(csv.importMs / csv.plainMs).toFixed(2)}x (aim ≤ 3x) | longest freeze during the import: ${ms(csv.maxGapMs)} (aim ≤ 200 ms)`,
      ].join('\n'),
    );
    expect(csv.count).toBe(1000);
    expect(pdf.bytes).toBeGreaterThan(10_000);
    await context.close();
  } finally {
    await browser.close();
    await vite.close();
  }
}, 600_000);
