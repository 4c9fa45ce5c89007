// The phone as a front door to the hotel's books, through the real binary: the owner (browser
// mode) loads the example records, starts the server and invites a manager, who joins from a
// phone-sized context on http://hotel.test:<port>. A departure made on the phone, the phone's room
// board and cash close, and the three ways a change can meet another: both sides editing one
// stay, a change the server turns away for now (503), and an edit of a stay the owner deleted.
import { beforeAll, expect, test } from 'vitest';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { createOwner, fillFirstAccess, inviteCollaborator, serverPort, signInPhone } from './support/team';
import { storedRows } from './support/stored';

const PIN = '246810';
const STAYS = 'Séjours, passages et registre';
const ROOMS = 'Chambres et tarifs';
const PHONE = { width: 390, height: 844 };
const settle = { timeout: 20_000, interval: 100 };

const served = useServedApp({ browserArgs: ['--host-resolver-rules=MAP hotel.test 127.0.0.1'] });

const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `door-${name}.png`), fullPage: false });
const count = (l: Locator, n: number) => expect.poll(() => l.count(), settle).toBe(n);

type Row = Record<string, unknown>;


/** The owner's stay with this record number, as stored (undefined once deleted). */
const ownerStay = async (owner: Page, fiche: string) => (await storedRows(owner, 'sejours_passages')).find((r) => r.numero_fiche === fiche);
const ownerRoom = async (owner: Page, numero: string) => (await storedRows(owner, 'chambres_hotel')).find((r) => r.numero_chambre === numero);

/** The server's copy of the stays, as the phone's session reads it. */
async function serverStays(phone: Page): Promise<Row[]> {
  return phone.evaluate(async () => {
    const token = sessionStorage.getItem('orvela-wifi-secondary-token') ?? '';
    const r = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${token}` } });
    return (await r.json()).tables.sejours_passages as Record<string, unknown>[];
  });
}

let owner: Page;
let phone: Page;

async function ownerPage(): Promise<Page> {
  const page = await served.open(await served.newContext({ width: 1280, height: 900 }));
  await createOwner(page, PIN);
  await page.getByTestId('ecran-accueil').waitFor();
  return page;
}

const ownerSide = (name: string) => owner.getByTestId('barre-laterale').getByRole('button', { name, exact: true });
const ownerRow = (fiche: string) => owner.getByTestId('module-module2').getByRole('row').filter({ hasText: fiche });

async function phoneMenu(name: string) {
  await phone.getByTestId('btn-menu-modules').click();
  await phone.getByTestId('tiroir-modules').getByRole('button', { name, exact: true }).click();
}

/** On the phone's stays list, the action sheet of one stay, then one of its actions. */
async function phoneRowAction(fiche: string, action: 'Ouvrir la fiche détaillée' | "Modifier l'enregistrement") {
  await phoneMenu(STAYS);
  await phone.getByTestId('liste-module2').getByRole('row').filter({ hasText: fiche }).getByTestId('btn-actions-ligne-module2').click();
  await phone.getByTestId('menu-actions-ligne-module2').getByRole('button', { name: action }).click();
}

beforeAll(async () => {
  owner = await ownerPage();
  await owner.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await owner.getByTestId('compte-module2').getByText('3', { exact: true }).waitFor();

  await ownerSide('Équipe').click();
  const badge = owner.getByTestId('badge-serveur-wifi');
  // No expect.poll outside a test: the locators wait for the text instead.
  await badge.filter({ hasText: /^Serveur Wi-Fi arrêté$/ }).waitFor({ timeout: 20_000 });
  await owner.getByTestId('btn-toggle-wifi').click();
  const port = await serverPort(owner);
  const code = await inviteCollaborator(owner, { nom: 'Awa Diallo', identifiant: 'awa', motDePasse: 'secret1', pin: '135790', role: 'gestionnaire' });
  expect(code).toMatch(/^\d{6}$/);

  const phoneContext = await served.newContext(PHONE, { isMobile: true, hasTouch: true });
  phone = await phoneContext.newPage();
  await phone.goto(`http://hotel.test:${port}/rejoindre-equipe?invite=${code}`);
  await phone.getByTestId('ecran-rejoindre-equipe').waitFor();
  await fillFirstAccess(phone, { motDePasse: 'secret1', pin: '135790' }, { motDePasse: 'monsecret', pin: '975310' });
  await signInPhone(phone);
  expect(await phone.getByTestId('statut-wifi-secondaire').textContent()).toContain('Connecté au Wi-Fi équipe · Awa Diallo (Gestionnaire');
}, 120_000);

test("a departure made on the phone closes the owner's stay and sends its room to cleaning; the phone's board and cash close show the hotel's books", async () => {
  // The example passage SEJ-NRV-102 holds CH-102 (« Occupée ») with nothing left to pay.
  expect((await ownerRoom(owner, 'CH-102'))?.statut).toBe('Occupée');
  await phoneRowAction('SEJ-NRV-102', 'Ouvrir la fiche détaillée');
  await phone.getByTestId('fiche-module2').waitFor();
  await phone.getByTestId('btn-depart-sejour').click();
  await expect.poll(() => phone.getByTestId('message-info-module').textContent(), settle).toContain('Départ enregistré');
  await shot(phone, 'depart-390x844');

  await expect.poll(async () => (await ownerStay(owner, 'SEJ-NRV-102'))?.statut, settle).toBe('Clôturé');
  await expect.poll(async () => (await ownerRoom(owner, 'CH-102'))?.statut, settle).toBe('À nettoyer');
  await ownerSide(ROOMS).click();
  await expect.poll(() => owner.getByTestId('module-module1').getByRole('row').filter({ hasText: 'CH-102' }).textContent(), settle).toContain('À nettoyer');
  await shot(owner, 'chambres-proprietaire');

  // The board lists the owner's four rooms, CH-102 with the status the departure gave it.
  await phoneMenu('Planning des chambres');
  await phone.getByTestId('planning-telephone').waitFor();
  const lines = phone.getByTestId('planning-telephone').locator('[data-testid^="planning-ligne-"]');
  await expect.poll(() => lines.evaluateAll((els) => els.map((e) => e.getAttribute('data-testid'))), settle).toEqual([
    'planning-ligne-CH-101',
    'planning-ligne-CH-102',
    'planning-ligne-CH-201',
    'planning-ligne-CH-205',
  ]);
  await expect.poll(() => phone.getByTestId('planning-ligne-CH-102').locator('.fd-room-status').textContent(), settle).toBe('À nettoyer');
  await shot(phone, 'planning-390x844');

  // The example movements of 28/11/2026: 94 000 FCFA of cash expected.
  await phoneMenu('Clôture de caisse');
  await phone.getByTestId('ecran-cloture-caisse').waitFor();
  await phone.getByTestId('cloture-jour').fill('28/11/2026');
  await expect.poll(() => phone.getByTestId('cloture-attendu').textContent(), settle).toBe('Espèces attendues : 94 000 FCFA');
  await shot(phone, 'cloture-390x844');
}, 180_000);

test("meeting changes: the owner's stale form asks instead of overwriting; a change turned away (503) arrives later; a deleted stay stays deleted", async () => {
  // Both sides edit SEJ-NRV-101; the phone's change reaches the owner while its form is open.
  await ownerSide(STAYS).click();
  await ownerRow('SEJ-NRV-101').getByRole('button', { name: 'Ouvrir' }).click();
  await owner.getByTestId('modifier-fiche-module2').click();
  await owner.getByTestId('champ-client_nom').fill('M. Bureau Ngoma');
  const opened = Number((await ownerStay(owner, 'SEJ-NRV-101'))?.version_enregistrement);
  expect(opened).toBeGreaterThan(0);

  await phoneRowAction('SEJ-NRV-101', "Modifier l'enregistrement");
  await phone.getByTestId('champ-client_nom').fill('M. Portable Ngoma');
  await phone.getByTestId('bouton-enregistrer').click();
  await expect.poll(async () => (await ownerStay(owner, 'SEJ-NRV-101'))?.client_nom, settle).toBe('M. Portable Ngoma');
  const fromPhone = Number((await ownerStay(owner, 'SEJ-NRV-101'))?.version_enregistrement);
  expect(fromPhone).toBeGreaterThan(opened);

  await owner.getByTestId('bouton-enregistrer').click();
  await owner.getByTestId('dialogue-conflit').waitFor({ timeout: 20_000 });
  // Until the owner chooses, the phone's version stands.
  expect((await ownerStay(owner, 'SEJ-NRV-101'))?.client_nom).toBe('M. Portable Ngoma');
  await shot(owner, 'conflit-proprietaire');
  await owner.getByTestId('btn-garder-locale').click();
  await count(owner.getByTestId('dialogue-conflit'), 0);
  await expect.poll(async () => (await ownerStay(owner, 'SEJ-NRV-101'))?.client_nom, settle).toBe('M. Bureau Ngoma');
  expect(Number((await ownerStay(owner, 'SEJ-NRV-101'))?.version_enregistrement)).toBeGreaterThan(fromPhone);
  // The kept version is the one the phones are given too.
  await expect.poll(async () => (await serverStays(phone)).find((r) => r.numero_fiche === 'SEJ-NRV-101')?.client_nom, settle).toBe('M. Bureau Ngoma');

  // A server too busy to take the change: it waits on the phone, counted, and goes when it can.
  await phone.route('**/api/wifi/mutate', (r) =>
    r.fulfill({ status: 503, contentType: 'application/json', body: JSON.stringify({ ok: false, erreur: "File d'attente pleine" }) }),
  );
  await phoneRowAction('SEJ-NRV-103', "Modifier l'enregistrement");
  await phone.getByTestId('champ-client_nom').fill('Mme Clarisse Différée');
  await phone.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => phone.getByTestId('compteur-brouillons-wifi').textContent(), settle).toContain('1 opération(s) en attente');
  await shot(phone, 'file-503-390x844');
  expect((await ownerStay(owner, 'SEJ-NRV-103'))?.client_nom).toBe('Mme Clarisse Ebodé Nkoulou');
  await phone.unroute('**/api/wifi/mutate');
  await count(phone.getByTestId('compteur-brouillons-wifi'), 0);
  await expect.poll(async () => (await ownerStay(owner, 'SEJ-NRV-103'))?.client_nom, settle).toBe('Mme Clarisse Différée');

  // The phone edits SEJ-NRV-101 while the owner deletes it; the phone's save must not bring it back.
  await phoneRowAction('SEJ-NRV-101', "Modifier l'enregistrement");
  await phone.getByTestId('champ-client_nom').fill('M. Revenant');
  // The owner's form stays open after the choice, its input counted as unsaved though it is
  // stored: leaving it may ask first.
  await ownerSide(STAYS).click();
  const guard = owner.getByTestId('dialogue-garde-navigation');
  await owner.locator('[data-testid="module-module2"][data-vue="liste"]').or(guard).first().waitFor();
  if (await guard.isVisible()) await guard.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
  await ownerRow('SEJ-NRV-101').getByRole('button', { name: 'Ouvrir' }).click();
  await owner.getByTestId('supprimer-fiche-module2').click();
  await owner.getByTestId('confirmer-suppression').click();
  await expect.poll(() => ownerStay(owner, 'SEJ-NRV-101'), settle).toBeUndefined();
  await expect.poll(async () => (await serverStays(phone)).some((r) => r.numero_fiche === 'SEJ-NRV-101'), settle).toBe(false);

  await phone.getByTestId('bouton-enregistrer').click();
  const dialog = phone.getByTestId('dialogue-conflit');
  await dialog.waitFor({ timeout: 20_000 });
  expect(await dialog.getByTestId('conflit-suppression').textContent()).toContain('Fiche modifiée ici, supprimée là-bas.');
  expect(await dialog.getByTestId('table-conflit').locator('thead').textContent()).toContain('Version distante / Maître (supprimée)');
  // The dialog opens scrolled to its buttons; the picture shows its top.
  await dialog.getByTestId('titre-conflit').scrollIntoViewIfNeeded();
  await shot(phone, 'conflit-supprimee-390x844');
  // Three pull cycles of the owner: whatever the phone sent would have been applied by now.
  await new Promise((resolve) => setTimeout(resolve, 6_000));
  expect(await ownerStay(owner, 'SEJ-NRV-101')).toBeUndefined();
  expect(await ownerRow('SEJ-NRV-101').count()).toBe(0);
  expect((await serverStays(phone)).some((r) => r.numero_fiche === 'SEJ-NRV-101')).toBe(false);
}, 240_000);
