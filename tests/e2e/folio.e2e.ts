// The guest's account through the real application (binary in browser mode), on the example books
// on Monday 30/11/2026 at 10:00 in Brazzaville, the day SEJ-NRV-103 leaves (CH-101, 2 nights at
// 18 000, 25 000 paid): two extras charged to the room, "Départ" opening the account with its
// balance, the balance taken by MTN Mobile Money, the day's cash close counting it under that
// method, and the receipt's PDF read back.
import { beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { storedRows } from './support/stored';
import { createOwner } from './support/team';

const PIN = '246810';
const DEPARTURE_DAY = new Date('2026-11-30T09:00:00Z'); // 10:00 in Brazzaville (UTC+1)

const served = useServedApp();
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  context = await served.newContext({ width: 1280, height: 800 }, { timezoneId: 'Africa/Brazzaville' });
  await context.clock.setFixedTime(DEPARTURE_DAY);
  page = await served.open(context, { blockOutside: true });
  await createOwner(page, PIN);
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('compte-module2').getByText('3', { exact: true }).waitFor();
}, 60_000);

const nav = (fn: 'goTo' | 'openModule', arg: string) =>
  page.evaluate(([f, a]) => (window as unknown as { __orvelaNavigation: Record<string, (x: string) => void> }).__orvelaNavigation[f](a), [fn, arg] as const);

const rawRows = (table: string) => storedRows(page, table);

test('two extras, "Départ", "Encaisser" by MTN Mobile Money: the close counts it, the stay is settled, the receipt adds up', async () => {
  await page.getByTestId('aujourdhui-departs').click();
  const list = page.getByTestId('liste-aujourdhui');
  await list.getByRole('button', { name: 'Compte du client SEJ-NRV-103' }).click();
  let folio = page.getByTestId('dialogue-folio');
  await expect.poll(() => folio.getByTestId('folio-solde').textContent()).toBe('11 000 FCFA');
  for (const [label, amount] of [['Petit-déjeuner complet', '4000'], ['Boissons minibar', '2500']]) {
    await folio.getByTestId('extra-libelle').fill(label);
    await folio.getByTestId('extra-montant').fill(amount);
    await folio.getByTestId('btn-ajouter-extra').click();
    await expect.poll(() => folio.getByTestId('folio-message').textContent()).toBe(`Extra « ${label} » ajouté au compte de la chambre.`);
  }
  await expect.poll(() => folio.getByTestId('folio-solde').textContent()).toBe('17 500 FCFA');
  await folio.getByTestId('btn-folio-fermer').click();

  await list.getByRole('button', { name: 'Départ SEJ-NRV-103' }).click();
  folio = page.getByTestId('dialogue-folio');
  await expect.poll(() => folio.getByTestId('folio-solde').textContent()).toBe('17 500 FCFA');
  expect(await folio.getByTestId('folio-etat').textContent()).toBe('Solde dû');
  expect(await folio.getByTestId('folio-lignes').locator('tbody tr').allTextContents()).toEqual([
    '28/11/2026Nuitée complète — chambre CH-101 (2 × 18 000 FCFA)36 000 FCFA',
    '30/11/2026Petit-déjeuner complet · à régler4 000 FCFA',
    '30/11/2026Boissons minibar · à régler2 500 FCFA',
    'Total dû42 500 FCFA',
  ]);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'folio-depart-solde-1280x800.png') });
  expect(await folio.getByTestId('folio-montant').inputValue()).toBe('17500');
  await folio.getByTestId('folio-mode').selectOption('MTN Mobile Money');
  await folio.getByTestId('btn-encaisser').click();
  await expect.poll(() => folio.getByTestId('folio-etat').textContent()).toBe('Soldé');
  expect(await folio.getByTestId('folio-solde').textContent()).toBe('0 FCFA');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'folio-solde-1280x800.png') });
  await folio.getByTestId('btn-folio-depart').click();
  await expect.poll(() => page.getByTestId('message-aujourdhui').textContent()).toContain('Départ enregistré : séjour clôturé, chambre CH-101 « À nettoyer ».');

  const stay = (await rawRows('sejours_passages')).find((r) => r.numero_fiche === 'SEJ-NRV-103')!;
  expect([stay.statut, stay.montant_verse, stay.reste_a_payer]).toEqual(['Clôturé', 42500, 0]);
  const entry = (await rawRows('caisse_reception')).find((r) => r.type_mouvement === 'Entrée' && r.sejour_lie === stay.id)!;
  expect([entry.montant_mvt, entry.mode_paiement, entry.date_mvt, entry.statut]).toEqual([17500, 'MTN Mobile Money', '30/11/2026', 'Validé']);

  // The day's close expects the payment under its method; the extras charged to the room wait apart.
  await nav('goTo', 'cloture');
  await page.getByTestId('cloture-jour').fill('30/11/2026');
  const mtn = page.getByTestId('cloture-comptages').locator('tbody tr').filter({ hasText: 'MTN Mobile Money' });
  await expect.poll(() => mtn.locator('td').first().textContent()).toBe('17 500 FCFA');

  // The receipt from the stay's sheet: its number drawn once, the lines, the total and the amount in words.
  await nav('openModule', 'module2');
  await page.getByTestId('recherche-module2').fill('SEJ-NRV-103');
  await page.getByTestId('liste-module2').getByRole('button', { name: 'Ouvrir' }).first().click();
  await page.getByTestId('btn-compte-client').click();
  folio = page.getByTestId('dialogue-folio');
  await expect.poll(() => folio.getByTestId('folio-etat').textContent()).toBe('Soldé');
  await folio.getByTestId('btn-folio-facture').click();
  const sheet = page.getByTestId('apercu-feuille-a4').first();
  await sheet.waitFor();
  expect(await sheet.getByTestId('apercu-preambule').allTextContents()).toEqual([expect.stringMatching(/^Client : /), 'Chambre CH-101 — du 28/11/2026 au 30/11/2026 — fiche SEJ-NRV-103']);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'folio-recu-a4-1280x800.png') });
  if (served.app) {
    const pdf = join(served.app.home, 'Documents', 'ORVELA Norvane', 'facture-FAC-000001.pdf');
    await page.getByTestId('apercu-telecharger-pdf').click();
    await expect.poll(() => existsSync(pdf), { timeout: 30_000 }).toBe(true);
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).replace(/\u00A0/g, ' ').replace(/\s+/g, ' ');
    for (const s of [
      'REÇU N° FAC-000001',
      'Nuitée complète — chambre CH-101 2 18 000 FCFA 36 000 FCFA',
      'Petit-déjeuner complet 1 4 000 FCFA 4 000 FCFA',
      'Boissons minibar 1 2 500 FCFA 2 500 FCFA',
      'TOTAL 42 500 FCFA',
      'Payé par MTN Mobile Money : 17 500 FCFA',
      'Payé par Espèces : 25 000 FCFA',
      'Solde : 0 FCFA — Soldé',
      'quarante-deux mille cinq cents francs CFA',
    ]) {
      expect(text).toContain(s);
    }
  }
}, 120_000);

test('a returning guest: the phone typed in a new stay offers the earlier stay, "Reprendre" fills the guest', async () => {
  await nav('openModule', 'module2');
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-telephone').fill('677 41');
  const known = page.getByTestId('client-connu');
  await expect.poll(() => known.count()).toBe(1);
  expect(await known.locator('li').allTextContents()).toEqual(['28/11/2026 → 30/11/2026, chambre CH-101']);
  await known.getByTestId('btn-fiche-client').click();
  expect(await page.getByTestId('fiche-client-total').textContent()).toBe('42 500 FCFA');
  await known.getByTestId('btn-reprendre-client').click();
  await expect.poll(() => page.getByTestId('champ-piece_identite').inputValue()).toBe('PASS-CM-772104');
  expect(await page.getByTestId('champ-client_nom').inputValue()).toMatch(/^Mme /);
  await page.getByTestId('clients-connus').screenshot({ path: join(SCREENSHOT_DIR, 'folio-client-connu.png') });
}, 60_000);
