// Room board in Chromium: 200 rooms, 5 000 stays and reservations spread over 120 days. Times
// the first render (14 days) in a freshly loaded page (tables read from the database) and again
// once opened before, the switch to 60 days and a move to the next week, each from the event to
// the frame after the DOM changed, against the same board with 20 rooms. Prints figures; asserts
// no timing.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser } from '../tests/e2e/support/browser';
import { startVite } from '../tests/e2e/support/vite';
import { profiled } from './cpuProfile';

const ROOMS = 200;
const BOOKINGS = 5_000;
const TODAY = '2026-11-18T10:00:00';

function ddmmyyyy(day: number): string {
  const d = new Date(Date.UTC(2026, 9, 1) + day * 86_400_000);
  return `${String(d.getUTCDate()).padStart(2, '0')}/${String(d.getUTCMonth() + 1).padStart(2, '0')}/${d.getUTCFullYear()}`;
}

async function fill(page: Page, rooms: number, bookings: number) {
  const chambres = Array.from({ length: rooms }, (_, i) => ({ numero_chambre: `CH-${1000 + i}`, statut: i % 37 ? 'Libre & prête' : 'Maintenance', categorie: 'Standard ventilée' }));
  // Each room gets back-to-back bookings of 1 to 4 nights, some passages between them.
  const perRoom = Math.ceil(bookings / rooms);
  const stays: Record<string, unknown>[] = [];
  const resas: Record<string, unknown>[] = [];
  for (let r = 0; r < rooms && stays.length + resas.length < bookings; r++) {
    let day = r % 5;
    for (let k = 0; k < perRoom && stays.length + resas.length < bookings; k++) {
      const nights = (k + r) % 7 === 0 ? 0 : 1 + ((k * 7 + r) % 4);
      const base = { numero_chambre: `CH-${1000 + r}`, date_arrivee: ddmmyyyy(day), date_depart: ddmmyyyy(day + nights), client_nom: `Client ${r}-${k}` };
      if (k % 3 === 2) resas.push({ ...base, reference_resa: `RES-${r}-${k}`, statut: k % 2 ? 'Confirmée' : 'En attente' });
      else stays.push({ ...base, numero_fiche: `SEJ-${r}-${k}`, formule: nights === 0 ? 'Passage 2h–3h' : 'Nuitée complète', statut: k % 2 ? 'Soldé' : 'En cours' });
      day += Math.max(1, nights);
    }
  }
  await page.evaluate(
    async ([c, s, r]) => {
      const fd = (window as any).__fd;
      await fd.bulkPut('chambres_hotel', c);
      await fd.bulkPut('sejours_passages', s);
      await fd.bulkPut('reservations_hotel', r);
    },
    [chambres, stays, resas] as const,
  );
  return stays.length + resas.length;
}

interface Figures {
  coldMs: number;
  firstMs: number;
  sixtyMs: number;
  nextWeekMs: number;
  readMs: number;
  bars: number;
}

/** From mounting the board in a freshly loaded page to its first bar. */
async function coldFirst(page: Page): Promise<number> {
  await page.reload();
  await page.locator('#harness-idle').waitFor();
  return page.evaluate(async (today) => {
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const t0 = performance.now();
    (window as any).__mount(today);
    while (!document.querySelector('.fd-row .fd-bar')) await frame();
    return performance.now() - t0;
  }, TODAY);
}

async function measure(page: Page): Promise<Omit<Figures, 'coldMs'>> {
  return page.evaluate(async (today) => {
    const w = window as any;
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const period = () => document.querySelector('[data-testid="planning-periode"]')?.textContent ?? '';
    // From no board at all, so that nothing of the warm-up mount is measured.
    w.__mount(null);
    while (!document.getElementById('harness-idle')) await frame();
    const t0 = performance.now();
    w.__mount(today);
    while (!document.querySelector('.fd-row .fd-bar')) await frame();
    const firstMs = performance.now() - t0;

    const select = document.querySelector<HTMLSelectElement>('.fd-board-span select')!;
    const s0 = performance.now();
    select.value = '60';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    while (!document.querySelector('.fd-span-60')) await frame();
    await frame();
    const sixtyMs = performance.now() - s0;

    const before = period();
    const n0 = performance.now();
    document.querySelector<HTMLButtonElement>('[data-testid="planning-suivant"]')!.click();
    while (period() === before) await frame();
    await frame();
    const nextWeekMs = performance.now() - n0;
    const bars = document.querySelectorAll('.fd-bar').length;

    const r0 = performance.now();
    await Promise.all(['chambres_hotel', 'sejours_passages', 'reservations_hotel', 'caisse_reception'].map((t) => w.__fd.readTable(t)));
    const readMs = performance.now() - r0;
    return { firstMs, sixtyMs, nextWeekMs, readMs, bars };
  }, TODAY);
}

test('room board: 200 rooms × 60 days, 5 000 bookings', async () => {
  const vite = await startVite();
  const browser = await launchBrowser();
  try {
    const run = async (rooms: number, bookings: number) => {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      await page.goto(vite.url + 'tests/e2e/harness/frontdesk.html');
      await page.locator('#harness-idle').waitFor();
      const stored = await fill(page, rooms, bookings);
      // Warm-up mount so module compilation by the dev server is not counted.
      await page.evaluate((t) => (window as any).__mount(t), TODAY);
      await page.locator('.fd-row').first().waitFor();
      const coldMs = await coldFirst(page);
      const f = await profiled(page, `frontdesk-${rooms}`, () => measure(page));
      await context.close();
      return { ...f, coldMs, stored };
    };
    const big = await run(ROOMS, BOOKINGS);
    const small = await run(20, 500);
    const ms = (x: number) => `${x.toFixed(1)} ms`;
    console.log(
      [
        `frontdesk: first render in a fresh page, ${ROOMS} rooms, ${big.stored} bookings: ${ms(big.coldMs)} (aim < 300 ms) | 20 rooms: ${ms(small.coldMs)}`,
        `frontdesk: first render again (tables in memory): ${ms(big.firstMs)} (reading the four tables from the database alone ${ms(big.readMs)}) | 20 rooms: ${ms(small.firstMs)} | ratio ${(big.firstMs / small.firstMs).toFixed(2)}x`,
        `frontdesk: switch to 60 days: ${ms(big.sixtyMs)} | 20 rooms: ${ms(small.sixtyMs)}`,
        `frontdesk: next week at 60 days: ${ms(big.nextWeekMs)} (aim < 50 ms) | 20 rooms: ${ms(small.nextWeekMs)} | ratio ${(big.nextWeekMs / small.nextWeekMs).toFixed(2)}x`,
      ].join('\n'),
    );
    expect(big.stored).toBe(BOOKINGS);
    expect(big.bars).toBeGreaterThan(0);
  } finally {
    await browser.close();
    await vite.close();
  }
}, 600_000);
