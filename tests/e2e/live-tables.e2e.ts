// An open module list follows every committed write without reading its table again: writes
// made outside the screen (an import, a pull from a phone: store calls) and writes made by
// another tab of the same origin.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { useHarness } from './support/harness';

const h = useHarness();
const settle = { timeout: 10_000, interval: 50 };

const countLine = (page: Page) => page.locator('[data-testid="module-module1"] .ws-count').textContent();
const rowIds = (page: Page) =>
  page.locator('[data-testid="liste-module1"] [data-record-id]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-record-id')));

async function harnessPage(context: Awaited<ReturnType<typeof h.browser.newContext>>): Promise<Page> {
  const page = await context.newPage();
  await page.goto(h.vite.url + 'tests/e2e/harness/workspace.html');
  await page.locator('#harness-idle').waitFor();
  return page;
}

const store = <T>(page: Page, fn: string, ...args: unknown[]) =>
  page.evaluate(([f, a]) => (window as any).__ws[f as string](...(a as unknown[])), [fn, args] as const) as Promise<T>;

test('the open list follows store writes and writes of another tab, with no second read of the table', async () => {
  const context = await h.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  try {
    const a = await harnessPage(context);
    const b = await harnessPage(context);
    await store(a, 'upsertRecord', 'chambres_hotel', { id: 'c1', numero_chambre: 'CH-101', categorie: 'Standard', prix_unitaire: 15000 }, 'proprietaire');
    await a.evaluate(() => (window as any).__mount({ module: 'module1' }));
    await b.evaluate(() => (window as any).__mount({ module: 'module1' }));
    await expect.poll(() => countLine(a), settle).toBe('1 élément');
    await expect.poll(() => countLine(b), settle).toBe('1 élément');
    const reads = () => a.evaluate(() => ({ ...(window as any).__ws.tableReads }));
    const readsBefore = await reads();

    // A write through the store while the list is open (what an import or a pull does).
    await store(a, 'upsertRecord', 'chambres_hotel', { id: 'c2', numero_chambre: 'CH-102', categorie: 'Suite', prix_unitaire: 30000 }, 'proprietaire');
    // (rooms list by room number)
    await expect.poll(() => rowIds(a), settle).toEqual(['c1', 'c2']);

    // The other tab edits and deletes: this tab's list follows.
    await store(b, 'upsertRecord', 'chambres_hotel', { id: 'c1', prix_unitaire: 16000, categorie: 'Confort' }, 'proprietaire');
    await expect.poll(() => a.locator('[data-testid="liste-module1"]').textContent(), settle).toContain('Confort');
    await store(b, 'deleteRecords', 'chambres_hotel', ['c2'], 'proprietaire');
    await expect.poll(() => rowIds(a), settle).toEqual(['c1']);
    // ... and the first tab's own write reached the second.
    await expect.poll(() => rowIds(b), settle).toEqual(['c1']);
    expect(await reads()).toEqual(readsBefore);
  } finally {
    await context.close();
  }
});
