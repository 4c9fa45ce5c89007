// The principal device end to end in Chromium against the real binary in browser mode: set-up,
// examples, lock and PIN, session across reloads, roles, journal, navigation and settings.
import { beforeAll, describe, expect, test } from 'vitest';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { MODULES } from '../../ui/domain/catalogue';

const PIN = '246810';

const served = useServedApp();

async function freshPage(viewport = { width: 1200, height: 800 }): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await served.newProfile(viewport);
  await served.goto(page);
  return { context, page };
}

const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, name) });

async function finishSetup(page: Page, pin = PIN): Promise<void> {
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(pin);
  await page.getByLabel('Confirmer le code PIN *').fill(pin);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByTestId('titre-tableau-de-bord').waitFor();
}

const untitled = (page: Page) => page.getByRole('heading', { name: 'Tableau de bord', exact: true });

const main = (page: Page) => page.locator('main.nv-main');
const pile = async (page: Page) => Number(await main(page).getAttribute('data-pile-retour'));
const ecran = (page: Page) => main(page).getAttribute('data-ecran');
const sidebar = (page: Page) => page.getByTestId('barre-laterale');
const back = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event('orvela-back')));

async function signIn(page: Page, pin: string, account?: string): Promise<void> {
  if (account) {
    const field = page.getByLabel('Compte *');
    if ((await field.evaluate((el) => el.tagName)) === 'SELECT') await field.selectOption({ label: account });
    else await field.fill(account);
  }
  await page.getByLabel('Code PIN (6 chiffres) *').fill(pin);
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
}

describe('set-up wizard', () => {
  test('a reload mid-wizard restores every field but the PIN', async () => {
    const { page } = await freshPage();
    await page.getByText("Initialisation de l'appareil maître").waitFor();
    await shot(page, 'shell-assistant-1200x800.png');
    await page.getByLabel('Identifiant du Propriétaire *').fill('Patronne');
    await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('135790');
    await page.getByLabel('Confirmer le code PIN *').fill('135790');
    await page.getByLabel('Pays et devise (CFA / RDC hors ligne) *').selectOption('GA');
    await page.getByRole('button', { name: 'Configurer ma structure' }).click();
    await page.getByLabel('Nom complet du signataire').fill('Awa Nzamba');
    await page.getByLabel('Ville de signature').fill('Libreville');
    await page.reload();
    await expect.poll(() => page.getByLabel('Nom complet du signataire').inputValue()).toBe('Awa Nzamba');
    expect(await page.getByLabel('Ville de signature').inputValue()).toBe('Libreville');
    await page.getByRole('button', { name: 'Précédent' }).click();
    expect(await page.getByLabel('Identifiant du Propriétaire *').inputValue()).toBe('Patronne');
    expect(await page.getByLabel('Pays et devise (CFA / RDC hors ligne) *').inputValue()).toBe('GA');
    expect(await page.getByLabel('Code PIN personnel (6 chiffres) *').inputValue()).toBe('');
  });

  test('the hotel name asked on the first step heads the dashboard and the documents', async () => {
    const { page } = await freshPage({ width: 1280, height: 800 });
    await page.getByLabel('Nom de votre hôtel').fill('Hôtel Le Palmier');
    await shot(page, 'shell-assistant-nom-hotel-1280x800.png');
    await finishSetup(page);
    await page.getByRole('heading', { name: 'Tableau de bord — Hôtel Le Palmier' }).waitFor();
    expect(await page.getByTestId('nom-hotel-absent').count()).toBe(0);
    await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
    await expect.poll(() => page.getByTestId('compte-module1').textContent()).toBe('4');
    await page.getByTestId('acces-module1').click();
    await page.getByTestId('apercu-module1').click();
    const header = page.getByTestId('doc-a4-header-3col');
    await expect.poll(() => header.textContent()).toContain('Hôtel Le Palmier');
    expect(await page.getByText('Mon Entreprise').count()).toBe(0);
    await shot(page, 'shell-apercu-nom-hotel-1280x800.png');
  });
});

describe('principal device', () => {
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    ({ context, page } = await freshPage());
    await page.getByText("Initialisation de l'appareil maître").waitFor();
    await finishSetup(page);
  });

  test('finishing on step 1 keeps the step-2 defaults and no stand-in name', async () => {
    await expect.poll(() => untitled(page).count()).toBe(1);
    // Without a name the dashboard says so, and nothing reads "Mon Entreprise".
    await page.getByTestId('nom-hotel-absent').waitFor();
    expect(await page.getByText('Mon Entreprise').count()).toBe(0);
    await page.getByRole('button', { name: 'Paramètres' }).first().click();
    await page.getByTestId('ecran-parametres').waitFor();
    expect(await page.getByLabel('Ville signature').inputValue()).toBe('Brazzaville');
    expect(await page.getByLabel('Fonction').inputValue()).toBe('Le Directeur');
    expect(await page.getByLabel('Pays & devise').inputValue()).toBe('CG');
    expect(await page.getByLabel('Entreprise *').inputValue()).toBe('');
    await sidebar(page).getByRole('button', { name: 'Accueil' }).click();
  });

  test('examples fill the five modules and the button goes', async () => {
    await shot(page, 'shell-accueil-vide-1200x800.png');
    await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
    await expect.poll(() => page.getByTestId('total-enregistrements').textContent()).toBe('16');
    const counts = [];
    for (let i = 1; i <= 5; i++) counts.push(await page.getByTestId(`compte-module${i}`).textContent());
    expect(counts).toEqual(['4', '3', '3', '3', '3']);
    expect(await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).count()).toBe(0);
    expect(await page.getByTestId('id-court-appareil').textContent()).toMatch(/^NRV-[0-9A-F]{8}$/);
    await shot(page, 'shell-accueil-1200x800.png');
  });

  test('lock by hand, wrong PIN, right PIN', async () => {
    await page.getByRole('button', { name: 'Verrouiller la session' }).click();
    await page.getByText('Session verrouillée manuellement.').waitFor();
    await signIn(page, '999999');
    await page.getByText('Code PIN incorrect. Veuillez réessayer.').waitFor();
    expect(await page.getByLabel('Code PIN (6 chiffres) *').inputValue()).toBe('');
    await signIn(page, PIN);
    await untitled(page).waitFor();
  });

  test('locking and unlocking returns to the screen and the form, with what was typed', async () => {
    await page.getByTestId('acces-module1').click();
    await page.getByTestId('ajouter-module1').click();
    const field = page.getByTestId('champ-equipements');
    await field.fill('Lit bébé sur demande');
    await page.getByRole('button', { name: 'Verrouiller la session' }).click();
    await page.getByText('Session verrouillée manuellement.').waitFor();
    // Nothing of the shell shows behind the lock screen.
    expect(await field.isVisible()).toBe(false);
    expect(await page.getByRole('button', { name: 'Verrouiller la session' }).count()).toBe(0);
    await signIn(page, PIN);
    await field.waitFor();
    expect(await ecran(page)).toBe('module');
    expect(await page.getByTestId('module-module1').getAttribute('data-vue')).toBe('formulaire');
    expect(await field.inputValue()).toBe('Lit bébé sur demande');
    expect(await pile(page)).toBe(1);
    await shot(page, 'shell-retour-apres-verrouillage-1200x800.png');
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('btn-abandonner-saisie').click();
    await sidebar(page).getByRole('button', { name: 'Accueil' }).click();
  });

  test('a reload keeps the session; a new window session asks for the PIN', async () => {
    await page.reload();
    await untitled(page).waitFor();
    const other = await context.newPage();
    await other.goto(served.url);
    await other.getByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.').waitFor();
    await other.close();
  });

  test('the journal verifies as intact', async () => {
    await sidebar(page).getByRole('button', { name: 'Audit' }).click();
    await page.getByTestId('ecran-journal').waitFor();
    await page.getByTestId('btn-verifier-journal').click();
    const text = await page.getByTestId('resultat-journal').textContent();
    expect(text).toMatch(/^Chaîne SHA-256 intacte \((\d+) entrées\)\.$/);
    // Set-up, examples and nothing else so far.
    expect(Number(/\((\d+)/.exec(text!)![1])).toBeGreaterThanOrEqual(2);
    expect(await page.locator('[data-testid="ecran-journal"] tbody tr').count()).toBeGreaterThanOrEqual(2);
    expect(await page.locator('[data-testid="ecran-journal"] tbody tr').first().textContent()).toContain('GENERATION_EXEMPLES');
  });

  test('navigation stack: same screen, empty stack on accueil, capacity 40', async () => {
    await sidebar(page).getByRole('button', { name: 'Accueil' }).click();
    expect(await pile(page)).toBe(0);
    await back(page);
    expect(await ecran(page)).toBe('accueil');
    expect(await pile(page)).toBe(0);

    await sidebar(page).getByRole('button', { name: 'À propos' }).click();
    await sidebar(page).getByRole('button', { name: 'À propos' }).click();
    expect(await pile(page)).toBe(1);
    await back(page);
    expect(await ecran(page)).toBe('accueil');

    const names = [MODULES[0].nom, 'Aide', 'Formation', 'À propos'];
    for (let i = 0; i < 41; i++) await sidebar(page).getByRole('button', { name: names[i % names.length], exact: true }).click();
    expect(await pile(page)).toBe(40);
    // The oldest origin (accueil) fell off: 40 steps back end on the first module opened.
    await back(page);
    expect(await ecran(page)).toBe('apropos');
    for (let left = 39; left > 0; left--) {
      await back(page);
      await expect.poll(() => pile(page)).toBe(left - 1);
    }
    expect(await ecran(page)).toBe('module');
    await back(page);
    expect(await ecran(page)).toBe('accueil');
  });

  test('a dirty form asks before leaving, both ways', async () => {
    await sidebar(page).getByRole('button', { name: 'Accueil' }).click();
    await page.getByTestId('acces-module1').click();
    await page.getByTestId('ajouter-module1').click();
    const field = page.getByTestId('champ-equipements');
    await field.fill('Note de test');
    await sidebar(page).getByRole('button', { name: 'Aide', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Quitter le formulaire en cours' });
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Continuer la saisie' }).click();
    expect(await dialog.count()).toBe(0);
    expect(await ecran(page)).toBe('module');
    expect(await field.inputValue()).toBe('Note de test');

    await sidebar(page).getByRole('button', { name: 'Aide', exact: true }).click();
    await dialog.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
    expect(await ecran(page)).toBe('aide');
  });

  test('choosing the DRC shows amounts in CDF', async () => {
    await page.getByRole('button', { name: 'Paramètres' }).first().click();
    await page.getByLabel('Pays & devise').selectOption('CD');
    expect(await page.getByLabel('Mentions en-tête A4').inputValue()).toBe('République démocratique du Congo\nDevise : CDF (CDF)');
    await page.getByRole('button', { name: "Enregistrer l'identité" }).click();
    await page.getByText('Identité et préférences documentaires enregistrées.').waitFor();
    await sidebar(page).getByRole('button', { name: MODULES[0].nom, exact: true }).click();
    await expect.poll(() => main(page).textContent()).toMatch(/\d CDF/);
    expect(await main(page).textContent()).not.toMatch(/FCFA/);
    await page.reload();
    await sidebar(page).getByRole('button', { name: 'Accueil' }).click();
    await page.getByText('République démocratique du Congo · CDF').waitFor();
  });

  test('a reader sees no settings, team or journal and cannot reach them', async () => {
    await sidebar(page).getByRole('button', { name: 'Équipe' }).click();
    await page.getByTestId('ecran-equipe').waitFor();
    await page.getByLabel('Nom complet *').fill('Lucie Lecture');
    await page.getByLabel('Identifiant *').fill('lucie');
    await page.getByLabel('Mot de passe *').fill('secret1');
    await page.getByLabel('PIN (6 chiffres) *').fill('112233');
    await page.getByLabel('Confirmer le PIN *').fill('112233');
    await page.getByLabel('Rôle').selectOption('lecteur');
    await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
    await page.getByText('Collaborateur créé (premier accès protégé).', { exact: false }).waitFor();

    await page.getByRole('button', { name: 'Verrouiller la session' }).click();
    await signIn(page, '112233', 'Lucie Lecture (lucie)');
    await page.getByText('Session : ', { exact: false }).waitFor();
    expect(await page.getByText('Lucie Lecture').count()).toBeGreaterThan(0);
    const side = sidebar(page);
    expect(await side.getByRole('button', { name: 'Équipe' }).count()).toBe(0);
    expect(await side.getByRole('button', { name: 'Audit' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Paramètres' }).count()).toBe(0);
    for (const screen of ['parametres', 'equipe', 'journal']) {
      await page.evaluate((s) => (window as unknown as { __orvelaNavigation: { goTo(s: string): void } }).__orvelaNavigation.goTo(s), screen);
      expect(await ecran(page)).toBe('accueil');
    }
    expect(await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Verrouiller la session' }).click();
    await signIn(page, PIN, 'proprietaire (proprietaire)');
    await page.getByRole('heading', { name: /Tableau de bord/ }).waitFor();
  });

  test('"Effacer les exemples" on the dashboard asks first, erases them all, is journaled, and goes', async () => {
    const erase = page.getByTestId('effacer-exemples');
    await erase.waitFor();
    const dialog = page.getByRole('dialog', { name: 'Effacer les exemples' });
    await erase.click();
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain('Supprimer les 16 fiches d\'exemple');
    await shot(page, 'shell-effacer-exemples-1200x800.png');
    await dialog.getByRole('button', { name: 'Annuler' }).click();
    expect(await dialog.count()).toBe(0);
    expect(await page.getByTestId('total-enregistrements').textContent()).toBe('16');

    await erase.click();
    await dialog.getByRole('button', { name: 'Effacer les exemples' }).click();
    await page.getByTestId('message-exemples').getByText('16 exemples supprimés (vos fiches réelles sont préservées).').waitFor();
    await expect.poll(() => page.getByTestId('total-enregistrements').textContent()).toBe('0');
    await expect.poll(() => erase.count()).toBe(0);
    await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).waitFor();
    await shot(page, 'shell-exemples-effaces-1200x800.png');
    await sidebar(page).getByRole('button', { name: 'Audit' }).click();
    await expect.poll(() => page.locator('[data-testid="ecran-journal"] tbody tr').first().textContent()).toContain('EFFACEMENT_EXEMPLES');
  });
});

describe('phone width', () => {
  test('dashboard and a module list, light and dark', async () => {
    const { page } = await freshPage({ width: 390, height: 844 });
    await page.getByText("Initialisation de l'appareil maître").waitFor();
    await finishSetup(page);
    await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
    await expect.poll(() => page.getByTestId('compte-module1').textContent()).toBe('4');
    // Phones: no sidebar, bottom bar with three modules and "Plus", facts as chips.
    expect(await sidebar(page).isVisible()).toBe(false);
    const bottom = page.getByTestId('barre-inferieure');
    expect(await bottom.isVisible()).toBe(true);
    expect(await bottom.getByRole('button').allTextContents()).toEqual(['Chambres', 'Séjours', 'Réservations', 'Plus']);
    await shot(page, 'shell-accueil-390x844-clair.png');
    await bottom.getByRole('button', { name: 'Séjours' }).click();
    await expect.poll(() => ecran(page)).toBe('module');
    await shot(page, 'shell-module-390x844-clair.png');

    await page.getByRole('button', { name: 'Menu principal' }).click();
    await page.getByTestId('tiroir-modules').getByRole('button', { name: 'Mode sombre' }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('sombre');
    await shot(page, 'shell-module-390x844-sombre.png');
    await bottom.getByRole('button', { name: 'Plus' }).click();
    await page.getByTestId('tiroir-plus').getByRole('button', { name: 'Tableau de bord' }).click();
    await page.getByTestId('ecran-accueil').waitFor();
    await shot(page, 'shell-accueil-390x844-sombre.png');

    // A secondary screen shows the context bar instead of the bottom bar; back returns.
    await bottom.getByRole('button', { name: 'Plus' }).click();
    await page.getByTestId('tiroir-plus').getByRole('button', { name: 'À propos' }).click();
    const bar = page.getByTestId('barre-contextuelle');
    expect(await bar.isVisible()).toBe(true);
    expect(await bottom.isVisible()).toBe(false);
    await bar.getByRole('button', { name: 'Retour' }).click();
    await page.getByTestId('ecran-accueil').waitFor();
  });
});
