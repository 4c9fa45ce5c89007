// The cash close through the real application (binary in browser mode), on the example books,
// on Sunday 29/11/2026 at 14:15 in Brazzaville: a close with a float and a movement waiting for
// confirmation, a backup restored over a reopened day, a trainee's close, and the chart of the
// figures of a period.
import { beforeAll, expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { createOwner } from './support/team';
import { storedRows } from './support/stored';

const PIN = '246810';
const EXAMPLE_DAY = new Date('2026-11-29T13:15:00Z'); // 14:15 in Brazzaville (UTC+1)
const PHRASE = 'caisse du soir';

const served = useServedApp();
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  context = await served.newContext({ width: 1280, height: 800 }, { timezoneId: 'Africa/Brazzaville' });
  await context.clock.setFixedTime(EXAMPLE_DAY);
  page = await served.open(context, { blockOutside: true });
  await createOwner(page, PIN);
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('compte-module5').getByText('3', { exact: true }).waitFor();
}, 60_000);

const nav = (fn: 'goTo' | 'openModule', arg: string) =>
  page.evaluate(([f, a]) => (window as unknown as { __orvelaNavigation: Record<string, (x: string) => void> }).__orvelaNavigation[f](a), [fn, arg] as const);
const message = () => page.getByTestId('message-info-module').textContent();
const text = (id: string) => page.getByTestId(id).textContent();

const rawRows = (table: string) => storedRows(page, table);

const rawMeta = async (cle: string): Promise<unknown> => (await rawRows('meta')).find((r) => r.cle === cle)?.valeur;

async function addMovement(date: string, designation: string, montant: string, more: { statut?: string; mode?: string } = {}): Promise<void> {
  await nav('openModule', 'module5');
  await page.getByTestId('ajouter-module5').click();
  await page.getByTestId('champ-date_mvt').fill(date);
  await page.getByTestId('champ-designation').fill(designation);
  await page.getByTestId('champ-receptionniste').fill('Nadège');
  await page.getByTestId('champ-montant_mvt').fill(montant);
  if (more.mode) await page.getByTestId('champ-mode_paiement').selectOption(more.mode);
  if (more.statut) await page.getByTestId('champ-statut').selectOption(more.statut);
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(message).toContain('Enregistrement créé avec succès.');
}

async function openClose(jour: string): Promise<void> {
  await nav('goTo', 'cloture');
  await page.getByTestId('ecran-cloture-caisse').waitFor();
  await page.getByTestId('cloture-jour').fill(jour);
}

async function closeDay(fond: string, counted: string): Promise<void> {
  await page.getByTestId('cloture-fond').fill(fond);
  await page.getByTestId('cloture-compte').fill(counted);
  await page.getByTestId('btn-verifier-cloture').click();
  await page.getByTestId('dialogue-verification-cloture').waitFor();
  await page.getByTestId('btn-confirmer-cloture').click();
  await page.getByTestId('cloture-faite').waitFor();
}

test('a cash close with a float and a movement waiting: checked, then confirmed; the waiting one keeps its status', async () => {
  await addMovement('28/11/2026', 'Paiement Wave à confirmer', '5000', { statut: 'En attente', mode: 'Wave' });
  await openClose('28/11/2026');
  await page.getByTestId('cloture-fond').fill('10000');
  await expect.poll(() => text('cloture-attendu')).toBe('Espèces attendues : 104 000 FCFA');
  expect(await page.getByTestId('cloture-a-part').locator('tbody tr').allTextContents()).toEqual([expect.stringContaining('Paiement Wave à confirmer')]);
  await page.getByTestId('cloture-compte').fill('100000');
  expect(await text('cloture-ecart')).toBe('Écart : -4 000 FCFA (manquant)');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'cloture-comptage-1280x800.png'), fullPage: true });

  await page.getByTestId('btn-verifier-cloture').click();
  const dialog = page.getByTestId('dialogue-verification-cloture');
  expect(await dialog.getByTestId('verification-especes').locator('tr').allTextContents()).toEqual([
    'Fond de caisse10 000 FCFA',
    'Entrées espèces118 000 FCFA',
    'Sorties espèces24 000 FCFA',
    'Espèces attendues104 000 FCFA',
  ]);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'cloture-verification-1280x800.png') });
  await dialog.getByTestId('btn-confirmer-cloture').click();
  await expect.poll(() => text('message-cloture')).toBe('Caisse du 28/11/2026 clôturée. Écart espèces : -4 000 FCFA.');
  expect(await text('cloture-faite')).toMatch(/fond de caisse 10 000 FCFA, espèces comptées 100 000 FCFA, écart -4 000 FCFA\.$/);
  expect(await rawMeta('clotures_caisse')).toEqual([expect.objectContaining({ jour: '28/11/2026', fond: 10000, especesAttendues: 104000, especesComptees: 100000, enAttente: 1 })]);

  // The next day opens with the cash counted; the waiting movement is still waiting.
  await page.getByTestId('cloture-jour').fill('29/11/2026');
  await expect.poll(() => page.getByTestId('cloture-fond').inputValue()).toBe('100000');
  expect(await text('cloture-fond-origine')).toBe('Reporté des espèces comptées à la clôture du 28/11/2026.');
  const movements = await rawRows('caisse_reception');
  expect(movements.filter((r) => r.date_mvt === '28/11/2026').map((r) => [r.designation, r.statut]).sort()).toEqual([
    ['Achat lessive blanchisserie, javel et ampoules LED', 'Clôturé'],
    ['Paiement Wave à confirmer', 'En attente'],
    ['Recette garde nuit (4 nuitées + 3 passages)', 'Clôturé'],
  ]);

  // The dashboard: cash in the drawer apart from the wallets.
  await nav('goTo', 'accueil');
  await expect.poll(() => page.getByTestId('caisse-du-jour-especes').locator('.nv-kpi-value').textContent()).toBe('100 000 FCFA');
  expect(await page.getByTestId('caisse-du-jour-mobile').locator('.nv-kpi-value').textContent()).toBe('6 500 FCFA');
  await page.getByTestId('caisse-du-jour').screenshot({ path: join(SCREENSHOT_DIR, 'caisse-du-jour.png') });
}, 120_000);

test('a backup restored after the day was reopened brings the close back', async () => {
  await nav('goTo', 'parametres');
  await page.getByTestId('btn-exporter-sauvegarde').click();
  const exportDialog = page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
  await exportDialog.getByLabel('Phrase secrète *').fill(PHRASE);
  await exportDialog.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
  await exportDialog.waitFor({ state: 'detached' });
  await expect.poll(() => text('message-parametres')).toMatch(/Fichier enregistré dans : /);
  const path = /Fichier enregistré dans : (.+?)(?:Fermer)?$/.exec((await text('message-parametres')) ?? '')![1];
  const file = { name: path.split('/').at(-1)!, text: readFileSync(path, 'utf8') };

  await openClose('28/11/2026');
  await page.getByTestId('btn-rouvrir-caisse').click();
  await page.getByTestId('cloture-motif').fill('Recompte demandé par le gérant');
  await page.getByTestId('btn-confirmer-reouverture').click();
  await expect.poll(() => text('message-cloture')).toBe('Caisse du 28/11/2026 rouverte.');
  await page.getByTestId('btn-verifier-cloture').waitFor();
  expect(await rawMeta('clotures_caisse')).toEqual([]);

  await nav('goTo', 'parametres');
  await page.getByTestId('fichier-sauvegarde').setInputFiles({ name: file.name, mimeType: 'application/json', buffer: Buffer.from(file.text) });
  const restoreDialog = page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
  await restoreDialog.getByLabel('Phrase secrète *').fill(PHRASE);
  await restoreDialog.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
  await restoreDialog.waitFor({ state: 'detached', timeout: 15_000 });
  await expect.poll(() => text('message-parametres')).toMatch(/^Sauvegarde restaurée : 5 module\(s\)/);

  await openClose('28/11/2026');
  await page.getByTestId('cloture-faite').waitFor();
  expect(await text('cloture-faite')).toMatch(/espèces comptées 100 000 FCFA, écart -4 000 FCFA\.$/);
}, 120_000);

test("a trainee's close works on the training books and leaves the real day open", async () => {
  // Training started from a cash form, as a new receptionist would.
  await nav('openModule', 'module5');
  await page.getByTestId('ajouter-module5').click();
  await page.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
  await page.getByTestId('bandeau-formation').waitFor();
  await addMovement('27/11/2026', 'Recette fictive', '12000');

  await openClose('27/11/2026');
  await page.getByTestId('cloture-formation').waitFor();
  await expect.poll(() => text('cloture-attendu')).toBe('Espèces attendues : 12 000 FCFA');
  await closeDay('0', '12000');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'cloture-formation-1280x800.png') });
  expect(await rawMeta('clotures_caisse_formation')).toEqual([expect.objectContaining({ jour: '27/11/2026', especesComptees: 12000 })]);
  // Its A4 is marked as training, like every other document made in training.
  await page.getByTestId('btn-apercu-cloture').click();
  expect(await page.getByTestId('apercu-filigrane').first().textContent()).toBe('FORMATION — DONNÉES FICTIVES');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'cloture-formation-a4-1280x800.png') });
  await page.getByTestId('fermer-apercu').click();

  await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
  await openClose('27/11/2026');
  await page.getByTestId('btn-verifier-cloture').waitFor();
  expect(await page.getByTestId('cloture-faite').count()).toBe(0);
  expect(await text('cloture-attendu')).toBe('Espèces attendues : 0 FCFA');
  expect(((await rawMeta('clotures_caisse')) as { jour: string }[]).map((c) => c.jour)).toEqual(['28/11/2026']);
}, 120_000);

test('the figures of a period: a bar per night under its day, the value read on focus, the 30 nights ahead', async () => {
  await nav('goTo', 'chiffres');
  await page.getByTestId('chiffres-du').fill('23/11/2026');
  await page.getByTestId('chiffres-au').fill('30/11/2026');
  const chart = page.getByTestId('chiffres-graphique');
  await chart.locator('canvas').waitFor();
  expect(await chart.locator('.u-legend').textContent()).toContain('Passages');
  await page.getByTestId('chiffres-graphique-zone').focus();
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowLeft');
  await expect.poll(() => text('chiffres-graphique-valeur')).toMatch(/^29\/11\/2026 — chambres occupées : \d+, passages : 1, chambres à la vente : \d+$/);
  const table = await page.getByTestId('chiffres-graphique-table').locator('tbody tr').allTextContents();
  expect(table).toHaveLength(8);
  expect(table[6]).toMatch(/^29\/11\/2026/);
  expect(await page.getByTestId('chiffres-prevision-table').locator('tbody tr').count()).toBe(30);
  expect(await text('chiffres-prevision')).toContain('Prévision des 30 prochains jours : ');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'chiffres-graphique-1280x800.png'), fullPage: true });
}, 60_000);
