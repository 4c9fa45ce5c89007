// Module workspace with 10 000 stays in Chromium: time to open the module and median time from a
// search keystroke to the painted list. Prints figures against peers of the same run; asserts no
// timing.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser } from '../tests/e2e/support/browser';
import { startVite } from '../tests/e2e/support/vite';

const COUNT = 10_000;
const SMALL = 100;

interface Figures {
  openMs: number;
  getAllMs: number;
  keyMedianMs: number;
  keyMaxMs: number;
  keys: number;
  atFullQuery: string;
}

async function fill(page: Page, n: number) {
  await page.evaluate(
    (count) =>
      (window as any).__ws.bulkInsert('module2', count, (i: number) => ({
        numero_fiche: `SEJ-2026-${String(i).padStart(5, '0')}`,
        date_arrivee: `${String((i % 28) + 1).padStart(2, '0')}/11/2026`,
        date_depart: '30/11/2026',
        numero_chambre: `CH-${100 + (i % 15)}`,
        client_nom: `Client ${i} Mbemba`,
        piece_identite: `CNI-${i}`,
        telephone: '+242 06 612 34 56',
        formule: 'Nuitée complète',
        quantite: 1 + (i % 4),
        prix_unitaire: 12000 + (i % 5) * 1000,
        montant_verse: 10000,
        mode_reglement: 'Espèces',
        statut: i % 3 ? 'Soldé' : 'En cours',
        observations: i % 7 ? '' : 'Facture demandée pour note de frais',
      })),
    n,
  );
}

/** Everything timed runs inside the page, from the event to the frame after the DOM changed. */
async function measure(page: Page, expected: number): Promise<Figures> {
  return page.evaluate(async (expectedCount) => {
    const w = window as any;
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const countText = () => document.querySelector('.ws-count')?.textContent ?? '';

    const t0 = performance.now();
    w.__mount({ module: 'module2' });
    while (!(countText().startsWith(`${expectedCount} `) && document.querySelector('tbody tr[data-record-id]'))) await frame();
    const openMs = performance.now() - t0;

    const input = document.querySelector<HTMLInputElement>('[data-testid="recherche-module2"]')!;
    const queries: string[] = [];
    for (const word of ['client 42', 'mbemba', 'facture']) {
      for (let i = 1; i <= word.length; i++) queries.push(word.slice(0, i));
      for (let i = word.length - 1; i >= 0; i--) queries.push(word.slice(0, i));
    }
    const times: number[] = [];
    let atFullQuery = '';
    for (const q of queries) {
      const k0 = performance.now();
      input.value = q;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await frame();
      times.push(performance.now() - k0);
      if (q === 'client 42') atFullQuery = countText();
    }
    times.sort((a, b) => a - b);
    // Peer: the same table read alone, with the database as warm as it was for the opening.
    const reads: number[] = [];
    for (let i = 0; i < 3; i++) {
      const g0 = performance.now();
      await w.__ws.readTable('sejours_passages');
      reads.push(performance.now() - g0);
    }
    const getAllMs = reads.sort((a, b) => a - b)[1];
    return { openMs, getAllMs, keyMedianMs: times[Math.floor(times.length / 2)], keyMaxMs: times[times.length - 1], keys: times.length, atFullQuery };
  }, expected);
}

test('workspace: open and search over 10 000 records', async () => {
  const vite = await startVite();
  const browser = await launchBrowser();
  try {
    const run = async (n: number) => {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      await page.goto(vite.url + 'tests/e2e/harness/workspace.html');
      await page.locator('#harness-idle').waitFor();
      await fill(page, n);
      // Warm-up mount so module compilation by the dev server is not counted.
      await page.evaluate(() => (window as any).__mount({ module: 'module1' }));
      await page.locator('.ws-count').waitFor();
      const f = await measure(page, n);
      await context.close();
      return f;
    };
    const big = await run(COUNT);
    const small = await run(SMALL);
    const ms = (x: number) => `${x.toFixed(1)} ms`;
    console.log(
      [
        `workspace: open module with ${COUNT} records: ${ms(big.openMs)} (aim < 1000 ms) | plain getAll of the table (median of 3): ${ms(big.getAllMs)} | ratio ${(big.openMs / big.getAllMs).toFixed(2)}x`,
        `workspace: search keystroke to painted list, median of ${big.keys}: ${ms(big.keyMedianMs)} (max ${ms(big.keyMaxMs)}, aim < 100 ms) | same with ${SMALL} records: ${ms(small.keyMedianMs)} | ratio ${(big.keyMedianMs / small.keyMedianMs).toFixed(2)}x`,
      ].join('\n'),
    );
    // "client 42" matches clients 42, 420-429 and 4200-4299: the list really followed the keys.
    expect(big.atFullQuery).toBe('111 éléments');
  } finally {
    await browser.close();
    await vite.close();
  }
}, 600_000);
