// The module workspace inside the real application (binary in browser mode): set-up, examples,
// a stay saved through the form, the dashboard recount and the view memory across screens.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext } from 'playwright-core';
import { launchProfile, SCREENSHOT_DIR } from './support/browser';
import { startServe, type RunningApp } from './support/app';

let app: RunningApp | null = null;
let url = '';
let context: BrowserContext | null = null;

beforeAll(async () => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  // NRV_E2E_URL points at an already running server (development without the binary).
  if (process.env.NRV_E2E_URL) url = process.env.NRV_E2E_URL;
  else {
    app = await startServe();
    url = app.url;
  }
});
afterAll(async () => {
  await context?.close().catch(() => undefined);
  await app?.stop();
});

test('a stay saved through the application shell', async () => {
  const profile = await launchProfile(undefined, { width: 1280, height: 800 });
  context = profile.context;
  const page = profile.page;
  await page.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  await page.goto(url);
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('246810');
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await expect.poll(() => page.getByTestId('compte-module2').textContent()).toBe('3');

  await page.getByTestId('acces-module2').click();
  const module = page.getByTestId('module-module2');
  await expect.poll(() => module.locator('.ws-count').textContent()).toBe('3 éléments (exemples)');
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-numero_fiche').fill('SEJ-APP-1');
  await page.getByTestId('champ-numero_chambre').fill('CH-205');
  await page.getByTestId('champ-client_nom').fill('Mme Test Application');
  await page.getByTestId('champ-piece_identite').fill('CNI-CG-1');
  await page.getByTestId('champ-telephone').fill('+242 06 612 34 56');
  await page.getByTestId('champ-quantite').fill('2');
  await page.getByTestId('champ-montant_verse').fill('70000');
  await expect.poll(() => page.getByTestId('champ-montant_total').inputValue()).toBe('70 000 FCFA');
  await expect.poll(() => page.getByTestId('champ-reste_a_payer').inputValue()).toBe('0 FCFA');
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => page.getByTestId('message-info-module').textContent()).toContain('Enregistrement créé avec succès.');
  await expect.poll(() => module.locator('.ws-count').textContent()).toBe('4 éléments');
  // Examples leave the indicators once a real stay is there.
  await expect.poll(() => module.locator('.ws-card').first().textContent()).toBe('Total total séjour70 000 FCFA');
  await page.getByTestId('recherche-module2').fill('test application');
  await expect.poll(() => module.locator('.ws-count').textContent()).toBe('1 élément');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'workspace-app-sejours-1280x800.png') });

  // Another screen and back: the dashboard recounted, the search came back from the view memory.
  await page.getByTestId('barre-laterale').getByRole('button', { name: 'Accueil' }).click();
  await expect.poll(() => page.getByTestId('compte-module2').textContent()).toBe('4');
  await page.getByTestId('acces-module2').click();
  await expect.poll(() => page.getByTestId('recherche-module2').inputValue()).toBe('test application');
  await expect.poll(() => module.locator('.ws-count').textContent()).toBe('1 élément');
}, 120_000);
