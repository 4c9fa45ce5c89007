// The front desk through the real application (binary in browser mode), on the example day
// (Sunday 29/11/2026, 14:15 in Brazzaville): the "Aujourd'hui" block and its lists, the room
// board with its bars and empty cells, at a desktop and at a phone width.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchBrowser, SCREENSHOT_DIR } from './support/browser';
import { startServe, type RunningApp } from './support/app';

const PIN = '246810';
const EXAMPLE_DAY = new Date('2026-11-29T13:15:00Z'); // 14:15 in Brazzaville (UTC+1)

let app: RunningApp | null = null;
let url = '';
let browser: Browser | null = null;
let context: BrowserContext | null = null;
let page: Page;

beforeAll(async () => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  if (process.env.NRV_E2E_URL) url = process.env.NRV_E2E_URL;
  else {
    app = await startServe();
    url = app.url;
  }
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 }, timezoneId: 'Africa/Brazzaville' });
  await context.clock.setFixedTime(EXAMPLE_DAY);
  await app?.authorise(context);
  page = await context.newPage();
  await page.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  await page.goto(url);
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('compte-module2').getByText('3', { exact: true }).waitFor();
}, 60_000);
afterAll(async () => {
  await context?.close().catch(() => undefined);
  await browser?.close();
  await app?.stop();
});

const nav = (fn: 'goTo' | 'openModule', arg: string) =>
  page.evaluate(([f, a]) => (window as unknown as { __orvelaNavigation: Record<string, (x: string) => void> }).__orvelaNavigation[f](a), [fn, arg] as const);
const figure = (key: string) => page.getByTestId(`aujourdhui-${key}`).locator('.fd-figure-value').textContent();

test("Aujourd'hui on the example day: the figures, each list, a line opening its record sheet", async () => {
  await expect.poll(() => figure('departs')).toBe('1');
  expect(await Promise.all(['arrivees', 'enMaison', 'chambresLibres', 'caisse'].map(figure))).toEqual(['0', '3', '2', '6 500 FCFA']);

  await page.getByTestId('aujourdhui-chambresLibres').click();
  const list = page.getByTestId('liste-aujourdhui');
  expect(await list.locator('tbody tr td:first-child').allTextContents()).toEqual(['CH-102', 'CH-205']);
  await page.getByTestId('aujourdhui-enMaison').click();
  expect(await list.locator('tbody tr td:first-child').allTextContents()).toEqual(['SEJ-NRV-103', 'SEJ-NRV-102', 'SEJ-NRV-101']);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-aujourdhui-1280x800.png'), fullPage: true });

  await page.getByTestId('aujourdhui-departs').click();
  await list.getByRole('button', { name: 'Ouvrir SEJ-NRV-102' }).click();
  await page.getByTestId('fiche-module2').waitFor();
  expect(await page.getByTestId('fiche-module2').textContent()).toContain('SEJ-NRV-102');
}, 60_000);

test('the room board: today marked, a bar opens its record, an empty cell opens a pre-filled reservation', async () => {
  await nav('goTo', 'accueil');
  await page.getByTestId('ouvrir-planning').click();
  await page.getByTestId('planning-grille').waitFor();
  expect(await page.getByTestId('planning-periode').textContent()).toBe('du 23/11/2026 au 06/12/2026');
  expect(await page.getByTestId('planning-jour-aujourdhui').textContent()).toContain('29/11');
  expect(await page.getByTestId('planning-ligne-CH-201').locator('.fd-bar').count()).toBe(2);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-planning-1280x800.png') });

  await page.getByTestId('planning-barre-RES-NRV-201').click();
  await page.getByTestId('fiche-module3').waitFor();
  expect(await page.getByTestId('fiche-module3').textContent()).toContain('RES-NRV-201');

  await nav('goTo', 'planning');
  await page.getByRole('button', { name: 'Nouvelle réservation CH-205 le 02/12/2026' }).click();
  await page.getByTestId('bouton-enregistrer').waitFor();
  expect(await page.getByTestId('champ-numero_chambre').inputValue()).toBe('CH-205');
  expect(await page.getByTestId('champ-date_arrivee').inputValue()).toBe('02/12/2026');
  expect(await page.getByTestId('champ-date_depart').inputValue()).toBe('03/12/2026');
  await page.getByTestId('btn-retour-vue-module').click();

  // The next weeks: the passage of the 29th is gone, the couple's night of the 5th is there.
  await nav('goTo', 'planning');
  await page.getByTestId('planning-suivant').click();
  expect(await page.getByTestId('planning-periode').textContent()).toBe('du 30/11/2026 au 13/12/2026');
  expect(await page.getByTestId('planning-barre-SEJ-NRV-102').count()).toBe(0);
  expect(await page.getByTestId('planning-barre-RES-NRV-202').count()).toBe(1);
}, 60_000);

test('at phone width: one room per line, one day at a time', async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  await nav('goTo', 'accueil');
  await page.getByTestId('bloc-aujourdhui').waitFor();
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-aujourdhui-390x844.png'), fullPage: true });
  await nav('goTo', 'planning');
  await page.getByTestId('planning-telephone').waitFor();
  expect(await page.getByTestId('planning-jour').textContent()).toContain("29/11/2026 · aujourd'hui");
  const ch102 = page.getByTestId('planning-ligne-CH-102');
  expect(await ch102.locator('.fd-bar').allTextContents()).toEqual([expect.stringContaining('SEJ-NRV-102')]);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-planning-390x844.png'), fullPage: true });
  await page.getByTestId('planning-jour-suivant').click();
  await page.getByTestId('planning-jour-suivant').click();
  expect(await page.getByTestId('planning-jour').textContent()).toContain('01/12/2026');
  expect(await page.getByTestId('planning-ligne-CH-201').locator('.fd-bar').allTextContents()).toEqual([expect.stringContaining('RES-NRV-201')]);
  await page.setViewportSize({ width: 1280, height: 800 });
}, 60_000);
