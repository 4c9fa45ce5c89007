// The set-up wizard, the PIN screen and the team card in real Chromium (harness page, fresh
// database), with screenshots at desktop and phone widths.
import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useHarness } from './support/harness';

type W = Window & { __ready?: boolean; __done?: { account: { identifiant: string; role: string }; structure?: Record<string, unknown> } };

const h = useHarness();

async function open(query: string, viewport = { width: 1280, height: 800 }): Promise<Page> {
  const context = await h.browser.newContext({ viewport });
  const page = await context.newPage();
  await page.goto(`${h.vite.url}tests/e2e/harness/access-screens.html?${query}`);
  await page.waitForFunction(() => (window as W).__ready === true, undefined, { timeout: 60_000 });
  return page;
}

const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `access-${name}.png`), fullPage: true });
const done = (page: Page) =>
  page.waitForFunction(() => (window as W).__done, undefined, { timeout: 60_000 }).then(() => page.evaluate(() => (window as W).__done!));

test('wizard: draft survives a reload without the PIN; finish from step 1', async () => {
  const page = await open('ecran=assistant&neuf=1');
  await expect.poll(() => page.getByLabel('Identifiant du Propriétaire *').inputValue()).toBe('proprietaire');
  await shot(page, 'assistant-etape1');

  await page.getByLabel('Identifiant du Propriétaire *').fill('Patron');
  await page.getByLabel('Code PIN personnel (6 chiffres) *').pressSequentially('48a29b16c7');
  expect(await page.getByLabel('Code PIN personnel (6 chiffres) *').inputValue()).toBe('482916');
  await page.getByLabel('Pays et devise (CFA / RDC hors ligne) *').selectOption('CD');
  expect(await page.locator('#acc-setup-pays option:checked').textContent()).toBe('République démocratique du Congo (+243 — CDF)');
  await page.getByRole('button', { name: 'Configurer ma structure' }).click();
  await page.getByLabel('Nom de votre structure').fill('Hôtel du Fleuve');
  await page.getByLabel('Nom complet du signataire').fill('Awa Mbemba');
  await shot(page, 'assistant-etape2');
  const draft = await page.evaluate(() => localStorage.getItem('orvela-assistant-draft-v1'));
  expect(draft).not.toContain('482916');

  await page.goto(`${h.vite.url}tests/e2e/harness/access-screens.html?ecran=assistant`);
  await page.waitForFunction(() => (window as W).__ready === true);
  expect(await page.getByLabel('Nom de votre structure').inputValue()).toBe('Hôtel du Fleuve');
  expect(await page.getByLabel('Ville de signature').inputValue()).toBe('Brazzaville');
  expect(await page.getByLabel('Fonction du signataire').inputValue()).toBe('Le Directeur');
  await page.getByRole('button', { name: 'Précédent' }).click();
  expect(await page.getByLabel('Identifiant du Propriétaire *').inputValue()).toBe('Patron');
  expect(await page.getByLabel('Pays et devise (CFA / RDC hors ligne) *').inputValue()).toBe('CD');
  expect(await page.getByLabel('Code PIN personnel (6 chiffres) *').inputValue()).toBe('');

  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await expect.poll(() => page.getByRole('alert').textContent()).toBe('Le code PIN doit comporter exactement 6 chiffres.');
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('482916');
  await page.getByLabel('Confirmer le code PIN *').fill('482916');
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  const result = await done(page);
  expect(result.account).toMatchObject({ identifiant: 'Patron', role: 'proprietaire' });
  expect(result.structure).toMatchObject({
    nomOrganisme: 'Hôtel du Fleuve',
    paysCode: 'CD',
    devise: 'CDF',
    mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    villeSignature: 'Brazzaville',
    signataireNom: 'Awa Mbemba',
    signataireFonction: 'Le Directeur',
  });
  expect(await page.evaluate(() => localStorage.getItem('orvela-assistant-draft-v1'))).toBeNull();
  await page.context().close();
});

test('sign-in: account list, dots and status, wrong PIN then right PIN (desktop, phone, dark)', async () => {
  const page = await open('ecran=pin');
  const compte = page.getByLabel('Compte *');
  expect(await compte.evaluate((el) => el.tagName)).toBe('SELECT');
  // Accounts come in id order and ids are random UUIDs: compare the set of entries.
  expect((await page.locator('#acc-signin-compte option').allTextContents()).sort()).toEqual(['Awa Mbemba (Patron)', 'Jean Kaya (jkaya)']);
  expect(await page.getByText('Session verrouillée — Déverrouillage local par PIN').count()).toBe(1);

  const pin = page.getByLabel('Code PIN (6 chiffres) *');
  await pin.pressSequentially('48x2');
  expect(await page.locator('.acc-pin-status').textContent()).toBe('3 / 6 chiffres saisis');
  expect(await page.locator('.acc-dot-filled').count()).toBe(3);
  await shot(page, 'pin-saisie');
  await pin.pressSequentially('999');
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
  await expect.poll(() => page.getByRole('alert').textContent(), { timeout: 30_000 }).toBe('Code PIN incorrect. Veuillez réessayer.');
  expect(await pin.inputValue()).toBe('');
  await shot(page, 'pin-erreur');

  await compte.selectOption('jkaya');
  expect(await page.getByRole('alert').count()).toBe(0);
  await pin.fill('111111');
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
  expect((await done(page)).account.identifiant).toBe('jkaya');
  await page.context().close();

  for (const theme of ['clair', 'sombre']) {
    const phone = await open(`ecran=pin&theme=${theme}&raison=${encodeURIComponent("Verrouillage automatique après 15 minutes d'inactivité.")}`, {
      width: 390,
      height: 844,
    });
    await phone.getByLabel('Code PIN (6 chiffres) *').pressSequentially('123456');
    expect(await phone.locator('.acc-pin-status').textContent()).toBe('PIN complet — prêt à déverrouiller');
    // The title stays on one line at phone width.
    const title = phone.locator('.acc-signin .acc-title');
    expect(await title.evaluate((el) => el.scrollWidth - el.clientWidth)).toBeLessThanOrEqual(1);
    await shot(phone, `pin-telephone-${theme}`);
    await phone.context().close();
  }
});

test('team card: creation message and accounts table', async () => {
  const page = await open('ecran=equipe');
  await page.getByText('Maître').waitFor();
  await page.getByLabel('Nom complet *').fill('Paul Mabiala');
  await page.getByLabel('Identifiant *').fill('PMabiala');
  await page.getByLabel('Mot de passe *').fill('abcdef');
  await page.getByLabel('PIN (6 chiffres) *').pressSequentially('12a3456');
  await page.getByLabel('Confirmer le PIN *').fill('123456');
  await page.getByLabel('Rôle').selectOption('gestionnaire');
  await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
  await expect
    .poll(() => page.getByTestId('message-equipe').textContent(), { timeout: 30_000 })
    .toMatch(/^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable 15 minutes prête\.$/);
  const row = page.locator('tr', { hasText: 'pmabiala' });
  expect(await row.locator('td').allTextContents()).toEqual([
    'pmabiala',
    'Paul Mabiala',
    'Gestionnaire',
    'À personnaliser',
    'Actif',
    'Inviter (15 min)Révoquer',
  ]);
  expect(await page.locator('tr', { hasText: 'mngoma' }).locator('td').nth(4).textContent()).toBe('Révoqué');
  await shot(page, 'equipe');
  await page.context().close();
});
