// Money and record checks through the real application (binary in browser mode): an amount typed
// the French way, the cash desk's incoming bar extras, the passage rate of a short stay, a
// departure before the arrival, a room number used twice, and a record summary that names no
// recipient. One browser for the whole file; each test goes on from the previous one's data.
import { beforeAll, describe, expect, test } from 'vitest';
import { join } from 'node:path';
import type { BrowserContext, Locator, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { MODULES } from '../../ui/domain/catalogue';

const PIN = '246810';
const ORDER = "La date de départ ne peut pas précéder la date d'arrivée.";

const served = useServedApp();
let context: BrowserContext;
let page: Page;
/** URLs the page asked the host to open (answered here: nothing is opened on the test machine). */
const opened: string[] = [];

const settle = { timeout: 10_000, interval: 50 };
const hasText = (l: Locator, t: string) => expect.poll(() => l.textContent(), settle).toBe(t);
const hasValue = (l: Locator, v: string) => expect.poll(() => l.inputValue(), settle).toBe(v);
const message = () => page.getByTestId('message-info-module');
const card = (label: string) =>
  page.locator('.ws-card').filter({ has: page.getByText(label, { exact: true }) }).locator('.ws-card-value');
const rowOf = (mid: string, text: string) =>
  page.locator(`[data-testid="liste-${mid}"] tbody tr[data-record-id]`).filter({ hasText: text });
const field = (cle: string) => page.getByTestId(`champ-${cle}`);
const shot = (name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `sound-values-${name}.png`) });

async function openModule(i: number): Promise<Locator> {
  await page.getByTestId('barre-laterale').getByRole('button', { name: MODULES[i].nom, exact: true }).click();
  const root = page.getByTestId(`module-${MODULES[i].id}`);
  await root.locator('.ws-count').waitFor();
  await expect.poll(() => root.getByText('Chargement des données locales...').count(), settle).toBe(0);
  return root;
}

async function fill(values: Record<string, string>) {
  for (const [cle, v] of Object.entries(values)) {
    const input = field(cle);
    if ((await input.evaluate((el) => el.tagName)) === 'SELECT') await input.selectOption(v);
    else await input.fill(v);
  }
}

/** Leaves an open, dirty form without saving it. */
async function abandonForm(mid: string) {
  await page.getByTestId(`module-${mid}`).locator('form').getByRole('button', { name: 'Annuler', exact: true }).click();
  await page.getByTestId('btn-abandonner-saisie').click();
  await expect.poll(() => page.getByTestId(`module-${mid}`).getAttribute('data-vue'), settle).toBe('liste');
}

async function saved() {
  await expect.poll(async () => (await message().textContent()) ?? '', settle).toContain('Enregistrement créé avec succès.');
}

beforeAll(async () => {
  context = await served.newContext({ width: 1280, height: 800 });
  page = await served.open(context, { blockOutside: true });
  await page.route('**/__host/invoke', async (route) => {
    const call = JSON.parse(route.request().postData() ?? '{}') as { cmd?: string; args?: { url?: string } };
    if (call.cmd !== 'ouvrir_url_externe') return route.continue();
    opened.push(String(call.args?.url));
    return route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":true,"resultat":null}' });
  });
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('compte-module5').filter({ hasText: /^3$/ }).waitFor();
});

describe('caisse réception', () => {
  const mid = MODULES[4].id;

  test('a bar extra is money in: the examples read 124 500 / 24 000 / 100 500', async () => {
    await openModule(4);
    await hasText(card('Total entrées'), '124 500 FCFA');
    await hasText(card('Total sorties'), '24 000 FCFA');
    await hasText(card('Solde net'), '100 500 FCFA');
  });

  test('"18 000,00" typed in Montant is 18 000, and a real bar extra adds to the income', async () => {
    await page.getByTestId(`ajouter-${mid}`).click();
    await fill({ designation: 'Recette du matin', receptionniste: 'Awa', montant_mvt: '18 000,00' });
    // Out of the field the number shows as it was read.
    await field('designation').focus();
    await hasValue(field('montant_mvt'), '18 000');
    await page.getByTestId('bouton-enregistrer').click();
    await saved();
    await hasText(rowOf(mid, 'Recette du matin').locator('td[data-cle="montant_mvt"]'), '18 000 FCFA');

    await page.getByTestId(`ajouter-${mid}`).click();
    await fill({
      type_mouvement: 'Extra bar / petit-déj', designation: 'Petit-déjeuner CH-201', receptionniste: 'Awa',
      mode_paiement: 'MTN Mobile Money', montant_mvt: '6.500',
    });
    await page.getByTestId('bouton-enregistrer').click();
    await saved();
    await hasText(rowOf(mid, 'Petit-déjeuner CH-201').locator('td[data-cle="montant_mvt"]'), '6 500 FCFA');
    // Real records displayed: the examples leave the indicators.
    await hasText(card('Total entrées'), '24 500 FCFA');
    await hasText(card('Total sorties'), '0 FCFA');
    await hasText(card('Solde net'), '24 500 FCFA');
    await shot('caisse-1280x800');
  });
});

describe('séjours et réservations', () => {
  const mid = MODULES[1].id;

  test('a passage copies the room\'s passage rate, and the night rate again when the formula changes', async () => {
    await openModule(1);
    await page.getByTestId(`ajouter-${mid}`).click();
    await fill({ formule: 'Passage 2h–3h', quantite: '1', numero_chambre: 'CH-102' });
    await hasValue(field('prix_unitaire'), '5 000');
    await hasValue(field('montant_total'), '5 000 FCFA');
    await fill({ formule: 'Nuitée complète' });
    await hasValue(field('prix_unitaire'), '12 000');
    await fill({ formule: 'Passage 2h–3h' });
    await hasValue(field('prix_unitaire'), '5 000');
  });

  test('quick create refuses a room number that already exists', async () => {
    await page.getByRole('button', { name: 'Créer rapidement : Chambre hôtel' }).click();
    const dialog = page.getByRole('dialog', { name: 'Création rapide : Chambre hôtel' });
    for (const [cle, v] of Object.entries({ numero_chambre: ' ch-102', equipements: 'Ventilateur', quantite_stock: '1', tarif_passage: '4000', prix_unitaire: '9000' })) {
      await dialog.getByTestId(`champ-${cle}`).fill(v);
    }
    await dialog.getByRole('button', { name: 'Créer et sélectionner' }).click();
    await expect.poll(() => dialog.getByText('Ce numéro de chambre existe déjà.', { exact: true }).count(), settle).toBe(1);
    await dialog.getByRole('button', { name: 'Fermer', exact: true }).click();
    await expect.poll(() => dialog.count(), settle).toBe(0);
    await hasValue(field('numero_chambre'), 'CH-102');
  });

  test('a departure before the arrival is refused under the departure field, then saved once corrected', async () => {
    await fill({
      client_nom: 'Client Passage #15', piece_identite: 'CNI-CG-1', telephone: '+242 06 612 34 56', montant_verse: '5000',
      date_arrivee: '29/11/2026', date_depart: '28/11/2026',
    });
    await page.getByTestId('bouton-enregistrer').click();
    await hasText(page.getByTestId('erreur-date-date_depart'), ORDER);
    await expect.poll(() => page.getByTestId(`module-${mid}`).getAttribute('data-vue')).toBe('formulaire');
    await shot('sejour-depart-1280x800');
    await fill({ date_depart: '29/11/2026' });
    await page.getByTestId('bouton-enregistrer').click();
    await saved();
    await hasText(rowOf(mid, 'Client Passage #15').locator('td[data-cle="montant_total"]'), '5 000 FCFA');
  });

  test('a reservation leaving before it arrives is refused too', async () => {
    await openModule(2);
    await page.getByTestId(`ajouter-${MODULES[2].id}`).click();
    await fill({
      date_arrivee: '05/12/2026', date_depart: '04/12/2026', numero_chambre: 'CH-205', client_nom: 'M. Test',
      telephone: '+242 06 000 00 01', nb_personnes: '2', montant_attendu: '35000', montant_verse: '0',
    });
    await page.getByTestId('bouton-enregistrer').click();
    await hasText(page.getByTestId('erreur-date-date_depart'), ORDER);
    await expect.poll(() => page.getByTestId(`module-${MODULES[2].id}`).getAttribute('data-vue')).toBe('formulaire');
    await abandonForm(MODULES[2].id);
  });
});

describe('chambres et récapitulatif', () => {
  test('a second room "ch-101 " is refused under its number', async () => {
    const mid = MODULES[0].id;
    await openModule(0);
    await page.getByTestId(`ajouter-${mid}`).click();
    await fill({ numero_chambre: 'ch-101 ', equipements: 'Ventilateur', quantite_stock: '1', tarif_passage: '5000', prix_unitaire: '12000' });
    await page.getByTestId('bouton-enregistrer').click();
    // The message sits in the field's own container, beside its input.
    const container = field('numero_chambre').locator('xpath=..');
    await expect.poll(() => container.getByText('Ce numéro de chambre existe déjà.', { exact: true }).count(), settle).toBe(1);
    await expect.poll(() => page.getByTestId(`module-${mid}`).getAttribute('data-vue')).toBe('formulaire');
    await shot('chambre-doublon-1280x800');
    await abandonForm(mid);
  });

  test('"WhatsApp" on a stay opens the chat without a number: the user picks who receives the guest\'s data', async () => {
    const mid = MODULES[1].id;
    await openModule(1);
    await rowOf(mid, 'SEJ-NRV-101').getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId(`fiche-${mid}`).getByRole('button', { name: 'WhatsApp' }).click();
    await expect.poll(() => opened.length, settle).toBe(1);
    expect(opened[0].startsWith('https://wa.me/?text=')).toBe(true);
    const text = decodeURIComponent(opened[0].slice('https://wa.me/?text='.length));
    expect(text).toContain('- N° CNI / Passeport : CNI-CG-9981204');
    await expect.poll(async () => (await message().textContent()) ?? '', settle).toContain('WhatsApp ouvert avec le récapitulatif de la fiche.');
    await shot('whatsapp-1280x800');
  });
});
