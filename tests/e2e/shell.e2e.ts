// The shell's layout at the three widths, its drawers and back step, and the settings screen.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { launchBrowser, launchProfile, SCREENSHOT_DIR } from './support/browser';
import { startServe } from './support/app';

const PIN = '654321';
// A 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

let url = '';
let stopTarget: () => Promise<void> = async () => undefined;
let authorise: (context: BrowserContext) => Promise<void> = async () => undefined;
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  // NRV_E2E_URL points the tests at an already running server (development without the binary).
  if (process.env.NRV_E2E_URL) {
    url = process.env.NRV_E2E_URL;
  } else {
    const app = await startServe();
    url = app.url;
    stopTarget = app.stop;
    authorise = app.authorise;
  }
});
afterAll(async () => {
  for (const c of contexts) await c.close().catch(() => undefined);
  await stopTarget();
});

async function ownerPage(viewport: { width: number; height: number }): Promise<Page> {
  const { context, page } = await launchProfile(undefined, viewport);
  contexts.push(context);
  await authorise(context);
  await page.goto(url);
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByTestId('ecran-accueil').waitFor();
  return page;
}

const width = (page: Page, selector: string) => page.locator(selector).evaluate((el) => Math.round(el.getBoundingClientRect().width));
const height = (page: Page, selector: string) => page.locator(selector).evaluate((el) => Math.round(el.getBoundingClientRect().height));
const visible = (page: Page, selector: string) => page.locator(selector).first().isVisible();
const ecran = (page: Page) => page.locator('main.nv-main').getAttribute('data-ecran');

describe('layout at the three widths', () => {
  test.each([
    // width, header height, sidebar width (0 = hidden), "Modules" text, sidebar toggle, theme button, bottom bar
    [390, 56, 0, false, false, false, true],
    [800, 56, 80, true, false, true, false],
    [1200, 64, 248, false, true, true, false],
  ])('%i px wide', async (w, headerH, sideW, modulesText, toggle, themeBtn, bottom) => {
    const page = await ownerPage({ width: w, height: 800 });
    expect(await height(page, '.nv-header')).toBe(headerH);
    if (sideW) expect(await width(page, '.nv-sidebar')).toBe(sideW);
    else expect(await visible(page, '.nv-sidebar')).toBe(false);
    expect(await page.getByRole('button', { name: 'Menu principal' }).isVisible()).toBe(w < 1024);
    expect(await page.getByRole('button', { name: 'Menu principal' }).getByText('Modules').isVisible()).toBe(modulesText);
    expect(await page.getByRole('button', { name: 'Masquer menu' }).isVisible()).toBe(toggle);
    expect(await page.getByRole('button', { name: 'Changer de thème' }).isVisible()).toBe(themeBtn);
    expect(await page.getByRole('button', { name: 'Verrouiller la session' }).isVisible()).toBe(true);
    expect(await page.getByRole('button', { name: 'Verrouiller la session' }).getAttribute('title')).toBe('Verrouiller (proprietaire)');
    expect(await page.getByTestId('barre-inferieure').isVisible()).toBe(bottom);

    // On a secondary screen: the header back button on tablets only, the context bar on phones only.
    await page.evaluate(() => (window as unknown as { __orvelaNavigation: { goTo(s: string): void } }).__orvelaNavigation.goTo('apropos'));
    await page.getByTestId('ecran-apropos').waitFor();
    expect(await page.locator('.nv-header').getByRole('button', { name: 'Retour' }).isVisible()).toBe(w === 800);
    expect(await page.getByTestId('barre-contextuelle').isVisible()).toBe(w === 390);
    expect(await page.getByTestId('barre-inferieure').isVisible()).toBe(false);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `shell-apropos-${w}.png`) });
  });

  test('a touch phone held sideways keeps the phone bars, at their compact heights', async () => {
    const browser = await launchBrowser();
    try {
      const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
      await authorise(context);
      const page = await context.newPage();
      await page.goto(url);
      await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
      await page.getByLabel('Confirmer le code PIN *').fill(PIN);
      await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
      await page.getByTestId('ecran-accueil').waitFor();
      expect(await page.evaluate(() => matchMedia('(pointer: coarse)').matches)).toBe(true);
      expect(await height(page, '.nv-header')).toBe(48);
      expect(await height(page, '.nv-bottom')).toBe(50);
      expect(await visible(page, '.nv-sidebar')).toBe(false);
      await page.evaluate(() => (window as unknown as { __orvelaNavigation: { goTo(s: string): void } }).__orvelaNavigation.goTo('aide'));
      expect(await height(page, '.nv-context')).toBe(42);
      await page.screenshot({ path: join(SCREENSHOT_DIR, 'shell-aide-844x390-tactile.png') });
    } finally {
      await browser.close();
    }
  });

  test('desktop sidebar hides and comes back', async () => {
    const page = await ownerPage({ width: 1200, height: 800 });
    await page.getByRole('button', { name: 'Masquer menu' }).click();
    expect(await visible(page, '.nv-sidebar')).toBe(false);
    await page.getByRole('button', { name: 'Afficher menu' }).click();
    expect(await visible(page, '.nv-sidebar')).toBe(true);
  });

  test('phone drawers: back closes only the drawer; menu entries highlight the current screen', async () => {
    const page = await ownerPage({ width: 390, height: 844 });
    await page.getByRole('button', { name: 'Menu principal' }).click();
    const drawer = page.getByTestId('tiroir-modules');
    for (const section of ['Navigation', 'Modules métier', 'Administration & Outils', 'Session & Affichage']) {
      expect(await drawer.getByRole('heading', { name: section }).count()).toBe(1);
    }
    await drawer.getByRole('button', { name: 'Formation' }).click();
    expect(await ecran(page)).toBe('formation');
    await page.getByRole('button', { name: 'Menu principal' }).click();
    expect(await drawer.locator('.nv-active').textContent()).toBe('Formation');
    await page.evaluate(() => window.dispatchEvent(new Event('orvela-back')));
    expect(await drawer.count()).toBe(0);
    expect(await ecran(page)).toBe('formation');
    // An open date picker takes the step before the form under it, the form before the screen.
    await page.getByRole('button', { name: 'Menu principal' }).click();
    await drawer.getByRole('button', { name: 'Séjours, passages et registre' }).click();
    await page.getByTestId('ajouter-module2').click();
    await page.getByRole('button', { name: 'Ouvrir le calendrier pour Date entrée' }).click();
    const popover = page.locator('.orvela-cal-popover');
    await popover.waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event('orvela-back')));
    await popover.waitFor({ state: 'detached' });
    expect(await page.getByTestId('ajouter-module2').count()).toBe(0);
    await page.evaluate(() => window.dispatchEvent(new Event('orvela-back')));
    await page.getByTestId('ajouter-module2').waitFor();
    expect(await ecran(page)).toBe('module');
    await page.evaluate(() => window.dispatchEvent(new Event('orvela-back')));
    expect(await ecran(page)).toBe('formation');
    await page.evaluate(() => window.dispatchEvent(new Event('orvela-back')));
    expect(await ecran(page)).toBe('accueil');

    await page.getByTestId('barre-inferieure').getByRole('button', { name: 'Plus' }).click();
    const plus = page.getByTestId('tiroir-plus');
    expect(await plus.getByRole('button').allTextContents()).toEqual([
      'Ménage, linge et remise en état',
      'Extras, boissons et caisse réception',
      'Tableau de bord',
      'Planning des chambres',
      'Clôture de caisse',
      'Chiffres de la période',
      'Paramètres',
      'Équipe & Wi-Fi',
      'Audit SHA-256',
      'Formation',
      'Aide',
      'À propos',
      'Mode sombre',
      'Verrouiller',
    ]);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'shell-tiroir-plus-390.png') });
  });
});

describe('settings screen', () => {
  let page: Page;
  const message = () => page.getByTestId('message-parametres');

  beforeAll(async () => {
    page = await ownerPage({ width: 1200, height: 800 });
    await page.getByRole('button', { name: 'Paramètres' }).first().click();
    await page.getByTestId('ecran-parametres').waitFor();
  });

  test('the cards in order, the hotel day before the display', async () => {
    const ids = await page.locator('[data-testid="ecran-parametres"] > .nv-card').evaluateAll((els) => els.map((e) => e.id));
    expect(ids).toEqual(['param-identite', 'param-visuels', 'param-orientation', 'param-journee', 'param-affichage']);
  });

  test('the same image imported twice works both times; unticking keeps the image', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'nrv-img-'));
    const file = join(dir, 'logo.png');
    writeFileSync(file, PNG);
    await page.getByTestId('fichier-logo').setInputFiles(file);
    await message().getByText('Visuel importé et activé pour vos documents A4.').waitFor();
    expect(await page.getByAltText('Aperçu logo').getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    const box = page.getByLabel('Afficher mon logo sur les PDF');
    expect(await box.isChecked()).toBe(true);
    await box.uncheck();
    await message().getByText('Identité et préférences documentaires enregistrées.').waitFor();
    expect(await page.getByAltText('Aperçu logo').count()).toBe(1);
    await message().getByRole('button', { name: 'Fermer' }).click();
    expect(await message().count()).toBe(0);
    await page.getByTestId('fichier-logo').setInputFiles(file);
    await message().getByText('Visuel importé et activé pour vos documents A4.').waitFor();
    expect(await box.isChecked()).toBe(true);

    await page.getByTestId('fichier-signature').setInputFiles(file);
    await expect.poll(() => page.getByLabel('Apposer ma signature').isChecked()).toBe(true);
    await page.getByRole('button', { name: 'Retour au manuscrit' }).click();
    await message()
      .getByText('Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.')
      .waitFor();
    expect(await page.getByLabel('Apposer ma signature').isChecked()).toBe(false);
    expect(await page.getByAltText('Aperçu signature').count()).toBe(1);
  });

  test('sliders apply the field height and label gap; defaults restore them', async () => {
    const root = (v: string) => page.evaluate((name) => document.documentElement.style.getPropertyValue(name), v);
    await page.locator('#param-affichage input[type="range"]').first().fill('52');
    await page.getByText('Hauteur (52 px)').waitFor();
    expect(await root('--orvela-field-height')).toBe('52px');
    await page.locator('#param-affichage input[type="range"]').nth(1).fill('12');
    await page.getByText('Écart libellé (12 px)').waitFor();
    expect(await root('--orvela-label-gap')).toBe('12px');
    expect(await page.getByLabel('Exemple de libellé').inputValue()).toBe('Saisie confortable 16 px — hauteur et espacement appliqués');
    await page.getByRole('button', { name: 'Rétablir les valeurs par défaut' }).click();
    await page.getByText('Hauteur (44 px)').waitFor();
    expect(await root('--orvela-label-gap')).toBe('8px');
  });

  test('examples: erase with none, generate, erase', async () => {
    await page.getByRole('button', { name: 'Effacer les exemples' }).click();
    await message().getByText('0 exemples supprimés (vos fiches réelles sont préservées).').waitFor();
    await page.getByRole('button', { name: 'Générer des exemples' }).click();
    await message().getByText('16 exemples créés.').waitFor();
    await page.getByRole('button', { name: 'Effacer les exemples' }).click();
    await message().getByText('16 exemples supprimés (vos fiches réelles sont préservées).').waitFor();
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'shell-parametres-1200.png'), fullPage: true });
  });

  test('saves are journalled as MAJ_PARAMETRES with a 12-character fingerprint', async () => {
    await page.getByTestId('barre-laterale').getByRole('button', { name: 'Audit' }).click();
    const rows = page.locator('[data-testid="ecran-journal"] tbody tr');
    await rows.first().waitFor();
    const cells = await rows.filter({ hasText: 'MAJ_PARAMETRES' }).first().locator('td').allTextContents();
    expect(cells[0]).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(cells.slice(1, 4)).toEqual(['proprietaire', 'MAJ_PARAMETRES', 'structure']);
    expect(cells[4]).toMatch(/^[0-9a-f]{12}$/);
    await page.getByTestId('btn-verifier-journal').click();
    expect(await page.getByTestId('resultat-journal').textContent()).toMatch(/^Chaîne SHA-256 intacte \(\d+ entrées\)\.$/);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'shell-journal-1200.png') });
  });

  test('about screen', async () => {
    await page.getByTestId('barre-laterale').getByRole('button', { name: 'À propos' }).click();
    const about = page.getByTestId('ecran-apropos');
    expect(await about.getByRole('heading').textContent()).toBe('À propos — ORVELA Norvane');
    expect(await about.getByText('Version publique 1.0.1').count()).toBe(1);
  });

  test('a screen whose code fails to load says so, and "Réessayer" loads it', async () => {
    // The training screen's chunk, loaded on first use: refused once, then slowed down.
    let refuse = true;
    await page.route(/\/assets\/TrainingScreen-[^/]*\.js$/, async (route) => {
      if (refuse) return route.abort();
      await new Promise((r) => setTimeout(r, 1500));
      return route.continue();
    });
    await page.getByTestId('barre-laterale').getByRole('button', { name: 'Formation' }).click();
    const failed = page.getByTestId('chargement-echoue');
    await failed.waitFor();
    expect(await failed.textContent()).toContain("Cet écran n'a pas pu être chargé.");
    refuse = false;
    await failed.getByRole('button', { name: 'Réessayer' }).click();
    await page.locator('main.nv-main').getByText('Chargement…').waitFor();
    await page.getByTestId('ecran-formation').waitFor();
    expect(await failed.count()).toBe(0);
    await page.unrouteAll();
  });
});
