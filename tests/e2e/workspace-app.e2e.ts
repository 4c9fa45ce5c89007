// The module workspace inside the real application (binary in browser mode): set-up, examples,
// stays saved through the form, the dashboard recount and the view memory across screens; then the
// workspace's edge cases (real records against examples, search, sort, roles signed in for real,
// rate copied from the room, grouped deletion and its journal entry) at a desktop and a phone width.
import { beforeAll, describe, expect, test } from 'vitest';
import { join } from 'node:path';
import type { BrowserContext, Locator, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { MODULES } from '../../ui/domain/catalogue';
import { DB_NAME, TABLE_JOURNAL } from '../../ui/store/db';

const served = useServedApp();

test('a stay saved through the application shell', async () => {
  const { page } = await served.newProfile({ width: 1280, height: 800 });
  await served.goto(page, { blockOutside: true });
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill('246810');
  await page.getByLabel('Confirmer le code PIN *').fill('246810');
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
  // CH-205 is still to clean in the examples: the desk is warned and goes on.
  await page.getByTestId('dialogue-chambre-a-nettoyer').getByTestId('btn-enregistrer-quand-meme').click();
  await expect.poll(() => page.getByTestId('message-info-module').textContent()).toContain('Enregistrement créé avec succès.');
  await expect.poll(() => module.locator('.ws-count').textContent()).toBe('4 éléments');
  // Examples leave the indicators once a real stay is there.
  await expect.poll(() => module.locator('.ws-card').first().textContent()).toBe('Montant total des séjours70 000 FCFA');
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

const PIN = '246810';
type Mode = { nom: string; phone: boolean; viewport: { width: number; height: number } };
const MODES: Mode[] = [
  { nom: '1280x800', phone: false, viewport: { width: 1280, height: 800 } },
  { nom: '390x844', phone: true, viewport: { width: 390, height: 844 } },
];

// Locator checks that retry until they hold (vitest's expect has no locator matchers).
const settle = { timeout: 10_000, interval: 50 };
const visible = (l: Locator) => l.waitFor({ state: 'visible', timeout: 10_000 });
const count = (l: Locator, n: number) => expect.poll(() => l.count(), settle).toBe(n);
const hasText = (l: Locator, t: string) => expect.poll(() => l.textContent(), settle).toBe(t);
const containsText = (l: Locator, t: string) => expect.poll(async () => (await l.textContent()) ?? '', settle).toContain(t);
const hasValue = (l: Locator, v: string) => expect.poll(() => l.inputValue(), settle).toBe(v);

const rows = (page: Page, mid: string) => page.locator(`[data-testid="liste-${mid}"] tbody tr[data-record-id]`);
const cells = (page: Page, mid: string, cle: string) => rows(page, mid).locator(`td[data-cle="${cle}"]`);
const rowOf = (page: Page, mid: string, text: string) => rows(page, mid).filter({ hasText: text });
const card = (page: Page, label: string) => page.locator('.ws-card').filter({ has: page.getByText(label, { exact: true }) }).locator('.ws-card-value');
const heading = (page: Page, mid: string) => page.getByTestId(`module-${mid}`).locator('.ws-count');
const message = (page: Page) => page.getByTestId('message-info-module');
const ecran = (page: Page) => page.locator('main.nv-main').getAttribute('data-ecran');
// New stays are dated by the hotel's day, which changes at 06:00 (before that it is still yesterday).
const today = () => new Date(Date.now() - 6 * 3600_000).toLocaleDateString('fr-FR', { day: '2-digit', month: '2-digit', year: 'numeric' });

/** Opens a screen the way a user would: the sidebar on a desktop, the menu drawer on a phone. */
async function go(page: Page, mode: Mode, target: { side: string; drawer: string; ecran: string }) {
  if (mode.phone) {
    await page.getByTestId('btn-menu-modules').click();
    await page.getByTestId('tiroir-modules').getByRole('button', { name: target.drawer, exact: true }).click();
  } else {
    await page.getByTestId('barre-laterale').getByRole('button', { name: target.side, exact: true }).click();
  }
  await expect.poll(() => ecran(page), settle).toBe(target.ecran);
}
const moduleScreen = (i: number) => ({ side: MODULES[i].nom, drawer: MODULES[i].nom, ecran: 'module' });
const TEAM = { side: 'Équipe', drawer: 'Équipe & Wi-Fi', ecran: 'equipe' };
const JOURNAL = { side: 'Audit', drawer: 'Journal SHA-256', ecran: 'journal' };

async function openModule(page: Page, mode: Mode, i: number): Promise<Locator> {
  await go(page, mode, moduleScreen(i));
  const root = page.getByTestId(`module-${MODULES[i].id}`);
  await root.locator('.ws-count').waitFor();
  await count(root.getByText('Chargement des données locales...'), 0);
  return root;
}

async function signIn(page: Page, pin: string, account: string, identifiant: string): Promise<void> {
  const field = page.getByLabel('Compte *');
  if ((await field.evaluate((el) => el.tagName)) === 'SELECT') await field.selectOption({ label: account });
  else await field.fill(account);
  await page.getByLabel('Code PIN (6 chiffres) *').fill(pin);
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
  // The header's lock button names who is signed in, at every width.
  await page.getByTitle(`Verrouiller (${identifiant})`).waitFor();
}

async function lock(page: Page) {
  await page.getByRole('button', { name: 'Verrouiller la session' }).click();
  await page.getByLabel('Code PIN (6 chiffres) *').waitFor();
}

async function saveStay(page: Page, v: { fiche: string; chambre: string; client: string; nuits: string; verse: string }) {
  await page.getByTestId('champ-numero_fiche').fill(v.fiche);
  await page.getByTestId('champ-numero_chambre').fill(v.chambre);
  await page.getByTestId('champ-client_nom').fill(v.client);
  await page.getByTestId('champ-piece_identite').fill('CNI-' + v.fiche);
  await page.getByTestId('champ-telephone').fill('+242 06 612 34 56');
  await page.getByTestId('champ-quantite').fill(v.nuits);
  await page.getByTestId('champ-montant_verse').fill(v.verse);
}

async function createCollaborator(page: Page, c: { nom: string; identifiant: string; pin: string; role: string }) {
  await page.getByLabel('Nom complet *').fill(c.nom);
  await page.getByLabel('Identifiant *').fill(c.identifiant);
  await page.getByLabel('Mot de passe *').fill('secret1');
  await page.getByLabel('PIN (6 chiffres) *').fill(c.pin);
  await page.getByLabel('Confirmer le PIN *').fill(c.pin);
  await page.getByLabel('Rôle').selectOption(c.role);
  await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
  await count(page.getByTestId('ecran-equipe').locator('tbody tr').filter({ hasText: c.identifiant }), 1);
}

/** The audit entries as stored: the journal screen lists action and target, not the details. */
async function storedJournal(page: Page): Promise<{ action: string; cible: string; details: string }[]> {
  return page.evaluate(
    ([name, table]) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const req = db.transaction(table, 'readonly').objectStore(table).getAll();
          req.onsuccess = () => {
            db.close();
            resolve(req.result);
          };
          req.onerror = () => reject(req.error);
        };
      }),
    [DB_NAME, TABLE_JOURNAL] as const,
  );
}

describe.each(MODES)('espace module dans l\'application ($nom)', (mode) => {
  let page: Page;
  const shot = (name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `workspace-app-${name}-${mode.nom}.png`) });
  const m1 = MODULES[0].id;
  const m2 = MODULES[1].id;

  beforeAll(async () => {
    page = (await served.newProfile(mode.viewport)).page;
    await served.goto(page, { blockOutside: true });
    await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
    await page.getByLabel('Confirmer le code PIN *').fill(PIN);
    await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
    await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
    // expect.poll is only for tests: wait on the locator instead.
    await page.getByTestId('compte-module2').filter({ hasText: /^3$/ }).waitFor();
  });

  test('CH-205 copies its rate into a new stay; two real stays leave the examples out of the indicators', async () => {
    await openModule(page, mode, 1);
    await hasText(heading(page, m2), '3 éléments (exemples)');
    await page.getByTestId('ajouter-module2').click();
    await saveStay(page, { fiche: 'SEJ-R1', chambre: 'CH-205', client: 'Mme Première', nuits: '2', verse: '70000' });
    const rate = page.getByTestId('champ-prix_unitaire');
    await hasValue(rate, '35 000');
    expect(await rate.evaluate((el) => (el as HTMLInputElement).labels?.[0]?.textContent ?? '')).toContain('Tarif appliqué');
    const total = page.getByTestId('champ-montant_total');
    await hasValue(total, '70 000 FCFA');
    expect(await total.evaluate((el) => (el as HTMLInputElement).labels?.[0]?.textContent ?? '')).toContain('Total séjour');
    await shot('formulaire-sejour');
    await page.getByTestId('bouton-enregistrer').click();
    // CH-205 is still to clean in the examples: the desk is warned and goes on.
    await page.getByTestId('dialogue-chambre-a-nettoyer').getByTestId('btn-enregistrer-quand-meme').click();
    await containsText(message(page), 'Enregistrement créé avec succès.');

    await page.getByTestId('ajouter-module2').click();
    await saveStay(page, { fiche: 'SEJ-R2', chambre: 'CH-102', client: 'M. Second', nuits: '1', verse: '0' });
    await hasValue(page.getByTestId('champ-prix_unitaire'), '12 000');
    await page.getByTestId('bouton-enregistrer').click();
    // The example passage of 29/11 was never closed: it still holds CH-102 as a late departure.
    const clash = page.getByTestId('dialogue-chevauchement');
    await containsText(clash, 'SEJ-NRV-102');
    await containsText(clash, 'toujours en maison (départ en retard)');
    await page.getByTestId('btn-enregistrer-quand-meme').click();
    await containsText(message(page), 'Enregistrement créé avec succès.');

    await hasText(heading(page, m2), '5 éléments');
    await count(rows(page, m2), 5);
    await hasText(card(page, 'Montant total des séjours'), '82 000 FCFA');
    await hasText(card(page, 'Reste à recouvrer'), '12 000 FCFA');
    await hasText(card(page, 'Total séjours'), '2');
    await shot('liste-sejours');
  });

  test('stays sort by arrival date, oldest first on one click', async () => {
    await openModule(page, mode, 1);
    const header = page.locator(`[data-testid="liste-${m2}"] thead`).getByRole('button', { name: mode.phone ? /^Date/ : /^Date entrée/ }).first();
    await header.click();
    const d = today();
    await expect.poll(() => cells(page, m2, 'date_arrivee').allTextContents(), settle).toEqual(['27/11/2026', '28/11/2026', '29/11/2026', d, d]);
  });

  test('rooms: search ignores case and accents, sorting by nightly rate is numeric', async () => {
    await openModule(page, mode, 0);
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-numero_chambre').fill('CH-301');
    await page.getByTestId('champ-equipements').fill('Jacuzzi, balcon');
    await page.getByTestId('champ-quantite_stock').fill('2');
    await page.getByTestId('champ-tarif_passage').fill('20000');
    await page.getByTestId('champ-prix_unitaire').fill('60000');
    await page.getByTestId('champ-observations').fill('Grande CHAMBRÉE familiale');
    await page.getByTestId('bouton-enregistrer').click();
    await containsText(message(page), 'Enregistrement créé avec succès.');
    await hasText(heading(page, m1), '5 éléments');

    const search = page.getByTestId('recherche-module1');
    const firstCol = () => cells(page, m1, 'numero_chambre').allTextContents();
    await search.fill('chambre');
    await expect.poll(firstCol, settle).toEqual([expect.stringContaining('CH-301')]);
    await search.fill('reserve');
    await expect.poll(firstCol, settle).toEqual([expect.stringContaining('CH-201')]);
    await search.fill('');
    await count(rows(page, m1), 5);

    const header = page.locator(`[data-testid="liste-${m1}"] thead`).getByRole('button', { name: /^Tarif nuitée/ });
    await header.click();
    await expect.poll(() => cells(page, m1, 'prix_unitaire').allTextContents(), settle).toEqual([
      '12 000 FCFA', '18 000 FCFA', '25 000 FCFA', '35 000 FCFA', '60 000 FCFA',
    ]);
    await shot('liste-chambres');
  });

  test('deleting three selected rooms: one message, one journal entry nb=3', async () => {
    const root = await openModule(page, mode, 0);
    for (const n of ['CH-101', 'CH-102', 'CH-205']) await rowOf(page, m1, n).getByRole('checkbox').check();
    await root.getByRole('button', { name: 'Supprimer (3)' }).click();
    await page.getByTestId('confirmer-suppression').click();
    await containsText(message(page), '3 élément(s) supprimé(s) définitivement.');
    await expect.poll(() => cells(page, m1, 'numero_chambre').allTextContents(), settle).toEqual([expect.stringContaining('CH-201'), expect.stringContaining('CH-301')]);

    await go(page, mode, JOURNAL);
    const deletions = page.locator('[data-testid="ecran-journal"] tbody tr').filter({ hasText: 'SUPPRESSION_GROUPEE' });
    await count(deletions, 1);
    await containsText(deletions, 'chambres_hotel');
    const stored = (await storedJournal(page)).filter((e) => e.action === 'SUPPRESSION_GROUPEE');
    expect(stored).toMatchObject([{ cible: 'chambres_hotel', details: 'nb=3' }]);
  });

  test('an operator writes but never deletes; a reader only reads', async () => {
    await go(page, mode, TEAM);
    await createCollaborator(page, { nom: 'Olivier Opérateur', identifiant: 'olivier', pin: '223344', role: 'operateur' });
    await createCollaborator(page, { nom: 'Lucie Lecture', identifiant: 'lucie', pin: '112233', role: 'lecteur' });

    await lock(page);
    await signIn(page, '223344', 'Olivier Opérateur (olivier)', 'olivier');
    let root = await openModule(page, mode, 1);
    await hasText(heading(page, m2), '5 éléments');
    await visible(page.getByTestId('ajouter-module2'));
    await rowOf(page, m2, 'SEJ-R1').getByRole('checkbox').check();
    await count(root.getByRole('button', { name: /^Supprimer/ }), 0);
    if (mode.phone) {
      await rowOf(page, m2, 'SEJ-R1').getByTestId('btn-actions-ligne-module2').click();
      const menu = page.getByTestId('menu-actions-ligne-module2');
      await visible(menu.getByRole('button', { name: "Modifier l'enregistrement" }));
      await count(menu.getByRole('button', { name: 'Supprimer' }), 0);
      await page.getByTestId('btn-fermer-actions-ligne').click();
    } else {
      await count(page.getByTestId('modifier-ligne-module2'), 5);
    }
    await shot('operateur');

    await lock(page);
    await signIn(page, '112233', 'Lucie Lecture (lucie)', 'lucie');
    root = await openModule(page, mode, 1);
    await hasText(heading(page, m2), '5 éléments · Lecture seule');
    await count(page.getByTestId('ajouter-module2'), 0);
    await count(page.getByTestId('modifier-ligne-module2'), 0);
    await rowOf(page, m2, 'SEJ-R1').getByRole('checkbox').check();
    await count(root.getByRole('button', { name: /^Supprimer/ }), 0);
    if (mode.phone) {
      await rowOf(page, m2, 'SEJ-R1').getByTestId('btn-actions-ligne-module2').click();
      const menu = page.getByTestId('menu-actions-ligne-module2');
      await visible(menu.getByRole('button', { name: 'Ouvrir la fiche détaillée' }));
      await count(menu.getByRole('button', { name: "Modifier l'enregistrement" }), 0);
      await page.getByTestId('btn-fermer-actions-ligne').click();
    }
    await shot('lecteur');
  });
});

