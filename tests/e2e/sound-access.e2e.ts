// Accounts, sign-in and lock through the real application in Chromium: the set-up and team forms
// ask for a PIN twice, a revocation happens once however the button is pressed and reaches a
// PIN screen already open, unreadable accounts never bring back the set-up, the lock screen lends
// nobody's preferences, navigation obeys the lock, and locks (by hand or automatic) survive a
// reload. One browser and one hotel (browser context) for the whole file, in order.
import { beforeAll, describe, expect, test } from 'vitest';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';

const OWNER_PIN = '135790';
const JEAN = { nom: 'Jean Kaya', identifiant: 'jkaya', pin: '111111', role: 'operateur', option: 'Jean Kaya (jkaya)' };
const LUCIE = { nom: 'Lucie Lecture', identifiant: 'lucie', pin: '222222', role: 'lecteur', option: 'Lucie Lecture (lucie)' };
const OWNER_OPTION = 'proprietaire (proprietaire)';
const STARTUP_PROMPT = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';

const served = useServedApp();
let hotel: BrowserContext;
let owner: Page;

beforeAll(async () => {
  hotel = await served.newContext({ width: 1200, height: 800 });
});

/** The one way this file opens the application: a new tab of the context (its own window session). */
async function openApp(context: BrowserContext, prepare?: (page: Page) => Promise<unknown>): Promise<Page> {
  return served.open(context, { prepare });
}

const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `sound-access-${name}.png`) });
const main = (page: Page) => page.locator('main.nv-main');
const sidebar = (page: Page) => page.getByTestId('barre-laterale');
const lockScreen = (page: Page) => page.getByRole('button', { name: "Déverrouiller l'application" });
// By role: a shell held behind the lock screen is hidden, so it is not found.
const dashboard = (page: Page) => page.getByRole('heading', { name: /^Tableau de bord( — |$)/ });

async function signIn(page: Page, option: string, pin: string): Promise<void> {
  const field = page.getByLabel('Compte *');
  await field.waitFor();
  if ((await field.evaluate((el) => el.tagName)) === 'SELECT') await field.selectOption({ label: option });
  else await field.fill(option.replace(/^.*\((.*)\)$/, '$1'));
  await page.getByLabel('Code PIN (6 chiffres) *').fill(pin);
  await lockScreen(page).click();
}

async function openTeam(page: Page): Promise<void> {
  await sidebar(page).getByRole('button', { name: 'Équipe' }).click();
  await page.getByTestId('ecran-equipe').waitFor();
}

async function fillCollaborator(page: Page, c: typeof JEAN, confirmation: string): Promise<void> {
  await page.getByLabel('Nom complet *').fill(c.nom);
  await page.getByLabel('Identifiant *').fill(c.identifiant);
  await page.getByLabel('Mot de passe *').fill('secret1');
  await page.getByLabel('PIN (6 chiffres) *').fill(c.pin);
  await page.getByLabel('Confirmer le PIN *').fill(confirmation);
  await page.getByLabel('Rôle').selectOption(c.role);
  await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
}

const accountRow = (page: Page, identifiant: string) => page.getByTestId('ecran-equipe').locator('tbody tr').filter({ hasText: identifiant });
const statusOf = (page: Page, identifiant: string) => accountRow(page, identifiant).locator('td').nth(4).textContent();

/** How many entries of the journal screen carry each action. */
async function journalCounts(page: Page, actions: string[]): Promise<number[]> {
  await sidebar(page).getByRole('button', { name: 'Audit' }).click();
  const rows = page.getByTestId('ecran-journal').locator('tbody tr');
  await rows.first().waitFor();
  const texts = await rows.allTextContents();
  return actions.map((a) => texts.filter((t) => t.includes(a)).length);
}

describe('set-up and team', () => {
  test('the owner PIN is typed twice, a pasted "12 34 56" keeps its six digits, a mismatch is refused', async () => {
    owner = await openApp(hotel);
    const pin = owner.getByLabel('Code PIN personnel (6 chiffres) *');
    await pin.focus();
    await owner.keyboard.insertText('12 34 56');
    expect(await pin.inputValue()).toBe('123456');

    await pin.fill(OWNER_PIN);
    await owner.getByLabel('Confirmer le code PIN *').fill('135791');
    await owner.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
    await expect.poll(() => owner.getByRole('alert').textContent()).toBe('Les deux codes PIN ne correspondent pas.');
    await shot(owner, 'assistant-pin-different');
    // Nothing was created: a reload still shows the set-up.
    await owner.reload();
    await owner.getByText("Initialisation de l'appareil maître").waitFor();

    await owner.getByLabel('Code PIN personnel (6 chiffres) *').fill(OWNER_PIN);
    await owner.getByLabel('Confirmer le code PIN *').fill(OWNER_PIN);
    await owner.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
    await dashboard(owner).waitFor();
  });

  test("a collaborator's initial PIN is typed twice; a mismatch creates nothing", async () => {
    await openTeam(owner);
    await fillCollaborator(owner, JEAN, '111112');
    await expect.poll(() => owner.getByTestId('message-equipe').textContent()).toBe('Les deux codes PIN ne correspondent pas.');
    expect(await accountRow(owner, 'jkaya').count()).toBe(0);
    await shot(owner, 'equipe-pin-different');
    await owner.getByLabel('Confirmer le PIN *').fill(JEAN.pin);
    await owner.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
    await accountRow(owner, 'jkaya').waitFor();
    await fillCollaborator(owner, LUCIE, LUCIE.pin);
    await accountRow(owner, 'lucie').waitFor();
  });

  test('a double click on "Révoquer" revokes once; a held Enter on "Réactiver" reactivates once', async () => {
    await accountRow(owner, 'jkaya').getByRole('button', { name: 'Révoquer' }).dblclick();
    await expect.poll(() => owner.getByTestId('message-equipe').textContent()).toBe('Accès de jkaya révoqué immédiatement.');
    await new Promise((r) => setTimeout(r, 300));
    expect(await statusOf(owner, 'jkaya')).toBe('Révoqué');

    await accountRow(owner, 'jkaya').getByRole('button', { name: 'Réactiver' }).focus();
    for (let i = 0; i < 5; i++) await owner.keyboard.down('Enter');
    await owner.keyboard.up('Enter');
    await expect.poll(() => owner.getByTestId('message-equipe').textContent()).toBe('Compte jkaya réactivé.');
    await new Promise((r) => setTimeout(r, 300));
    expect(await statusOf(owner, 'jkaya')).toBe('Actif');

    expect(await journalCounts(owner, ['REVOCATION_COLLAB', 'REACTIVATION_COLLAB'])).toEqual([1, 1]);
  });
});

describe('sign-in and lock', () => {
  test('a revocation reaches a PIN screen already open and a session already open', async () => {
    const jeanTab = await openApp(hotel);
    await signIn(jeanTab, JEAN.option, JEAN.pin);
    await dashboard(jeanTab).waitFor();
    const lockedTab = await openApp(hotel);
    await lockScreen(lockedTab).waitFor();

    await openTeam(owner);
    await accountRow(owner, 'jkaya').getByRole('button', { name: 'Révoquer' }).click();
    await expect.poll(() => statusOf(owner, 'jkaya')).toBe('Révoqué');

    // The PIN screen listed Jean before the revocation; his right PIN no longer opens it.
    await signIn(lockedTab, JEAN.option, JEAN.pin);
    await expect.poll(() => lockedTab.getByRole('alert').textContent()).toBe('Ce compte a été révoqué par le Propriétaire.');
    expect(await dashboard(lockedTab).count()).toBe(0);
    await shot(lockedTab, 'pin-compte-revoque');

    // Jean's open session names a revoked account: the next start-up asks for a PIN.
    await jeanTab.reload();
    await jeanTab.getByText(STARTUP_PROMPT).waitFor();
    expect(await dashboard(jeanTab).count()).toBe(0);
    await jeanTab.close();
    await lockedTab.close();
  });

  test('while locked the navigation hook is refused like a user: nothing is held for after the sign-in', async () => {
    await sidebar(owner).getByRole('button', { name: 'Accueil' }).click();
    await owner.getByTestId('acces-module1').click();
    await owner.getByTestId('ajouter-module1').click();
    await owner.getByTestId('champ-equipements').fill('Note en cours');
    await owner.getByRole('button', { name: 'Verrouiller la session' }).click();
    await lockScreen(owner).waitFor();

    await owner.evaluate(() => {
      const nav = (window as unknown as { __orvelaNavigation: { goTo(s: string): void; openModule(id: string): void; back(): void } })
        .__orvelaNavigation;
      nav.goTo('equipe');
      nav.openModule('module2');
      nav.back();
    });
    expect(await lockScreen(owner).count()).toBe(1);
    await signIn(owner, OWNER_OPTION, OWNER_PIN);
    // Unlocking returns to the form as it was: none of the refused navigations ran meanwhile.
    await owner.getByTestId('champ-equipements').waitFor();
    await new Promise((r) => setTimeout(r, 300));
    expect(await owner.getByRole('dialog', { name: 'Quitter le formulaire en cours' }).count()).toBe(0);
    expect(await main(owner).getAttribute('data-ecran')).toBe('module');
    expect(await owner.getByTestId('module-module1').getAttribute('data-vue')).toBe('formulaire');
    expect(await owner.getByTestId('champ-equipements').inputValue()).toBe('Note en cours');
    expect(await main(owner).getAttribute('data-pile-retour')).toBe('1');
    await owner.getByTestId('btn-retour-vue-module').click();
    await owner.getByTestId('btn-abandonner-saisie').click();
    await sidebar(owner).getByRole('button', { name: 'Accueil' }).click();
    await dashboard(owner).waitFor();
  });

  test("the lock screen shows the device's preferences, and whoever signs in gets their own, not the first account's", async () => {
    const ids = await owner.evaluate(
      () =>
        new Promise<{ id: string; identifiant: string }[]>((resolve, reject) => {
          const open = indexedDB.open('orvela_com_orvela_norvane');
          open.onerror = () => reject(open.error);
          open.onsuccess = () => {
            const read = open.result.transaction('comptes').objectStore('comptes').getAll();
            read.onsuccess = () => {
              resolve((read.result as { id: string; identifiant: string }[]).map(({ id, identifiant }) => ({ id, identifiant })));
              open.result.close();
            };
          };
        }),
    );
    const first = ids[0];
    // Whoever signs in next must not be the first account by id, nor Jean (revoked).
    const next = ids.find((a) => a.id !== first.id && a.identifiant !== 'jkaya')!;
    const [option, pin] = next.identifiant === 'lucie' ? [LUCIE.option, LUCIE.pin] : [OWNER_OPTION, OWNER_PIN];
    await owner.evaluate(
      ({ first, next }) => {
        const prefs = (h: number, g: number, mine: boolean) =>
          JSON.stringify({ hauteurChampPx: h, espacementLibellePx: g, personnaliseParUtilisateur: mine, versionSchema: 2 });
        // The first account chose dark and tall fields; the device last showed light, 44 and 8.
        localStorage.setItem('orvela-theme', 'clair');
        localStorage.setItem('orvela-form-affichage', prefs(44, 8, false));
        localStorage.setItem(`orvela-theme-${first}`, 'sombre');
        localStorage.setItem(`orvela-form-affichage-${first}`, prefs(52, 14, true));
        // The next account never chose anything.
        localStorage.removeItem(`orvela-theme-${next}`);
        localStorage.removeItem(`orvela-form-affichage-${next}`);
      },
      { first: first.id, next: next.id },
    );
    await owner.close();

    const page = await openApp(hotel);
    await lockScreen(page).waitFor();
    const look = () =>
      page.evaluate(() => [
        document.documentElement.getAttribute('data-theme'),
        getComputedStyle(document.documentElement).getPropertyValue('--orvela-field-height').trim(),
      ]);
    expect(await look()).toEqual(['clair', '44px']);
    await signIn(page, option, pin);
    await dashboard(page).waitFor();
    expect(await look()).toEqual(['clair', '44px']);
    owner = page;
  });

  test('accounts that cannot be read at start-up show an error with "Réessayer", never the set-up', async () => {
    const page = await openApp(hotel, (p) =>
      p.addInitScript(() => {
        // Stands for a store that fails to read: the accounts table only, until the test lifts it.
        const w = window as unknown as { __comptesIllisibles: boolean };
        w.__comptesIllisibles = true;
        const getAll = IDBObjectStore.prototype.getAll;
        IDBObjectStore.prototype.getAll = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['getAll']>) {
          if (this.name === 'comptes' && w.__comptesIllisibles) throw new DOMException('Lecture refusée', 'UnknownError');
          return getAll.apply(this, args);
        };
      }),
    );
    await page.getByRole('button', { name: 'Réessayer' }).waitFor();
    expect(await page.getByRole('alert').textContent()).toBe("Les comptes de cet appareil n'ont pas pu être lus. Aucune donnée n'a été modifiée.");
    expect(await page.getByText("Initialisation de l'appareil maître").count()).toBe(0);
    expect(await lockScreen(page).count()).toBe(0);
    await shot(page, 'comptes-illisibles');

    await page.getByRole('button', { name: 'Réessayer' }).click();
    await expect.poll(() => page.getByRole('alert').count()).toBe(1);
    expect(await page.getByText("Initialisation de l'appareil maître").count()).toBe(0);

    await page.evaluate(() => ((window as unknown as { __comptesIllisibles: boolean }).__comptesIllisibles = false));
    await page.getByRole('button', { name: 'Réessayer' }).click();
    await page.getByText(STARTUP_PROMPT).waitFor();
    await page.close();
  });

  test('a lock by hand and the automatic lock after 15 minutes both survive a reload', async () => {
    const page = await openApp(hotel, (p) => p.clock.install());
    await signIn(page, OWNER_OPTION, OWNER_PIN);
    await dashboard(page).waitFor();
    await page.getByRole('button', { name: 'Verrouiller la session' }).click();
    await page.getByText('Session verrouillée manuellement.').waitFor();
    await page.reload();
    await page.getByText(STARTUP_PROMPT).waitFor();
    expect(await dashboard(page).count()).toBe(0);

    await signIn(page, OWNER_OPTION, OWNER_PIN);
    await dashboard(page).waitFor();
    await page.clock.fastForward('14:30');
    await new Promise((r) => setTimeout(r, 300));
    expect(await dashboard(page).count()).toBe(1);
    await page.clock.fastForward('00:45');
    await page.getByText("Verrouillage automatique après 15 minutes d'inactivité.").waitFor();
    expect(await dashboard(page).count()).toBe(0);
    await page.reload();
    await page.getByText(STARTUP_PROMPT).waitFor();
    expect(await dashboard(page).count()).toBe(0);
  });
});
