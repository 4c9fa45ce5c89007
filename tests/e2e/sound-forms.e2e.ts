// New-record forms and the browser's Back, in the real application (binary in browser mode) on a
// phone-sized page: abandoning a form drops its autosave, an autosave that survived a lock is
// announced and can be cleared, Back runs the application's back step instead of leaving it, and a
// form with unsaved input asks before the page unloads. Then, on a desktop-sized page, the journal
// across a clock set back and a settings save that the store refuses.
import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { BrowserContext, Dialog, Locator, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';

const PIN = '246810';
const PHONE = { width: 390, height: 844 };
const settle = { timeout: 10_000, interval: 50 };

const served = useServedApp();
const openApp = (context: BrowserContext) => served.open(context, { blockOutside: true });

const ecran = (page: Page) => page.locator('main.nv-main').getAttribute('data-ecran');
const value = (l: Locator) => l.inputValue();
const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `sound-forms-${name}.png`) });
const inApp = async (page: Page) => expect(page.url()).toBe(served.url);

async function setUp(page: Page) {
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByTestId('ecran-accueil').waitFor();
}

async function openStays(page: Page) {
  await page.getByTestId('acces-module2').click();
  await page.getByTestId('module-module2').locator('.ws-count').waitFor();
}

async function newStay(page: Page, client: string, opened = false) {
  if (!opened) await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-client_nom').fill(client);
  await page.getByTestId('champ-telephone').fill('+242 06 612 34 56');
}

async function unlock(page: Page) {
  await page.getByLabel('Code PIN (6 chiffres) *').fill(PIN);
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
}

async function relock(page: Page) {
  await page.getByRole('button', { name: 'Verrouiller la session' }).click();
  await unlock(page);
}

test('abandoning a new stay drops its autosave; a lock keeps the form open; one kept across a closed window is announced and can be cleared', async () => {
  const context = await served.newContext(PHONE);
  const page = await openApp(context);
  await setUp(page);
  await openStays(page);
  const client = page.getByTestId('champ-client_nom');
  const phone = page.getByTestId('champ-telephone');
  const restored = page.getByTestId('brouillon-restaure');

  // "Annuler", then the workspace guard's "Abandonner".
  await newStay(page, 'M. Abandonné');
  await page.getByTestId('btn-fermer-vue-module').click();
  await page.getByTestId('btn-abandonner-saisie').click();
  await page.getByTestId('ajouter-module2').click();
  expect([await value(client), await value(phone), await restored.count()]).toEqual(['', '', 0]);

  // The shell's guard, leaving for another screen.
  await newStay(page, 'Mme Partie', true);
  await page.getByTestId('btn-menu-modules').click();
  await page.getByTestId('tiroir-modules').getByRole('button', { name: 'Tableau de bord', exact: true }).click();
  await page.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
  await openStays(page);
  await page.getByTestId('ajouter-module2').click();
  expect([await value(client), await restored.count()]).toEqual(['', 0]);

  // A lock is not a choice to abandon: unlocking finds the form as it was.
  await newStay(page, 'Mme Reprise', true);
  await relock(page);
  await client.waitFor();
  expect([await ecran(page), await value(client), await value(phone)]).toEqual(['module', 'Mme Reprise', '+242 06 612 34 56']);
  // Nor is a closed window: the next one brings the typed guest back from its autosave, said so.
  await page.close({ runBeforeUnload: false });
  const next = await openApp(context);
  await unlock(next);
  await next.getByTestId('ecran-accueil').waitFor();
  await openStays(next);
  await next.getByTestId('ajouter-module2').click();
  const nextRestored = next.getByTestId('brouillon-restaure');
  const nextClient = next.getByTestId('champ-client_nom');
  const nextPhone = next.getByTestId('champ-telephone');
  await expect.poll(() => nextRestored.textContent(), settle).toContain('Brouillon restauré');
  expect([await value(nextClient), await value(nextPhone)]).toEqual(['Mme Reprise', '+242 06 612 34 56']);
  await shot(next, 'brouillon-restaure-390x844');
  await next.getByTestId('btn-effacer-brouillon').click();
  await expect.poll(() => nextRestored.count(), settle).toBe(0);
  expect([await value(nextClient), await value(nextPhone)]).toEqual(['', '']);
  expect(await next.evaluate(() => localStorage.getItem('orvela-draft-module2-op'))).toBeNull();
  await context.close();
});

test("the browser's Back runs the back step and never leaves; a dirty form asks before unloading", async () => {
  const context = await served.newContext(PHONE);
  const page = await openApp(context);
  await setUp(page);
  const dialogs: string[] = [];
  page.on('dialog', (d: Dialog) => {
    dialogs.push(d.type());
    void d.dismiss();
  });

  // Back from a module list returns to the dashboard; Back there stays.
  await openStays(page);
  await page.goBack();
  await expect.poll(() => ecran(page), settle).toBe('accueil');
  await page.goBack();
  await inApp(page);
  await expect.poll(() => ecran(page), settle).toBe('accueil');

  // Back on a dirty form opens the workspace guard; Back again closes it, the form as typed.
  await openStays(page);
  await newStay(page, 'Mme Retour');
  await page.goBack();
  const guard = page.getByTestId('modal-protection-saisie');
  await guard.waitFor();
  await shot(page, 'retour-garde-390x844');
  await page.goBack();
  await expect.poll(() => guard.count(), settle).toBe(0);
  await inApp(page);
  expect(await value(page.getByTestId('champ-client_nom'))).toBe('Mme Retour');

  // Reloading with unsaved input asks; the dismissed prompt keeps the page and the form.
  await page.evaluate(() => setTimeout(() => location.reload(), 0));
  await expect.poll(() => dialogs, settle).toEqual(['beforeunload']);
  expect(await value(page.getByTestId('champ-client_nom'))).toBe('Mme Retour');

  // Abandoned, the form leaves with Back and nothing asks before a reload.
  await page.goBack();
  await page.getByTestId('btn-abandonner-saisie').click();
  await expect.poll(() => page.getByTestId('module-module2').getAttribute('data-vue'), settle).toBe('liste');
  await page.reload();
  await page.getByTestId('ecran-accueil').waitFor();
  expect(dialogs).toEqual(['beforeunload']);
  await page.goBack();
  await inApp(page);
  await context.close();
});

test('the journal stays intact across a clock set back; a refused settings save says so and keeps the form', async () => {
  const context = await served.newContext({ width: 1280, height: 800 });
  await context.clock.install({ time: new Date('2026-11-29T14:00:00.000Z') });
  const page = await openApp(context);
  await setUp(page);
  const nom = page.getByLabel('Entreprise *');
  const save = () => page.getByRole('button', { name: "Enregistrer l'identité" }).click();
  const message = page.getByTestId('message-parametres');

  await page.getByRole('button', { name: 'Paramètres' }).first().click();
  await nom.fill('Hôtel du Fleuve');
  await save();
  await expect.poll(() => message.textContent(), settle).toContain('Identité et préférences documentaires enregistrées.');
  await context.clock.setSystemTime(new Date('2026-11-29T13:00:00.000Z'));
  await nom.fill('Hôtel du Fleuve — Poto-Poto');
  await save();
  await expect.poll(() => message.textContent(), settle).toContain('Identité et préférences documentaires enregistrées.');

  await page.getByTestId('barre-laterale').getByRole('button', { name: 'Audit', exact: true }).click();
  await page.getByTestId('btn-verifier-journal').click();
  await expect.poll(() => page.getByTestId('resultat-journal').textContent(), settle).toBe('Chaîne SHA-256 intacte (3 entrées).');
  // Last appended first, whatever the clock said.
  const firstCells = page.getByTestId('ecran-journal').locator('tbody tr').first().locator('td');
  expect(await firstCells.nth(0).textContent()).toMatch(/^2026-11-29 13:00:/);
  await shot(page, 'journal-horloge-reculee-1280x800');

  // The store refuses every write from now on.
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = () => {
      throw new DOMException('Espace de stockage plein', 'QuotaExceededError');
    };
  });
  await page.getByRole('button', { name: 'Paramètres' }).first().click();
  await nom.fill('Hôtel du Plateau');
  await page.getByLabel('Signataire').fill('Awa Nzamba');
  await save();
  await expect.poll(() => message.textContent(), settle).toContain('Enregistrement impossible : Espace de stockage plein.');
  expect(await message.getAttribute('role')).toBe('alert');
  expect([await nom.inputValue(), await page.getByLabel('Signataire').inputValue()]).toEqual(['Hôtel du Plateau', 'Awa Nzamba']);
  await shot(page, 'parametres-echec-1280x800');
  await context.close();
});
