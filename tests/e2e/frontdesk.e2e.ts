// The front desk through the real application (binary in browser mode), on the example day
// (Sunday 29/11/2026, 14:15 in Brazzaville): the "Aujourd'hui" block and its lists, the room
// board with its bars and empty cells, at a desktop and at a phone width; the guest flow and the
// cash close; and last, a week later, the hotel date, late departures, a guest who did not come
// and the day close.
import { beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';

const PIN = '246810';
const EXAMPLE_DAY = new Date('2026-11-29T13:15:00Z'); // 14:15 in Brazzaville (UTC+1)

const served = useServedApp();
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  context = await served.newContext({ width: 1280, height: 800 }, { timezoneId: 'Africa/Brazzaville' });
  await context.clock.setFixedTime(EXAMPLE_DAY);
  page = await served.open(context, { blockOutside: true });
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('compte-module2').getByText('3', { exact: true }).waitFor();
}, 60_000);

const nav = (fn: 'goTo' | 'openModule', arg: string, on: Page = page) =>
  on.evaluate(([f, a]) => (window as unknown as { __orvelaNavigation: Record<string, (x: string) => void> }).__orvelaNavigation[f](a), [fn, arg] as const);
const figure = (key: string) => page.getByTestId(`aujourdhui-${key}`).locator('.fd-figure-value').textContent();

test("Aujourd'hui on the example day: the figures, each list, a line opening its record sheet", async () => {
  await expect.poll(() => figure('departs')).toBe('1');
  expect(await Promise.all(['arrivees', 'enMaison', 'chambresLibres', 'caisse'].map(figure))).toEqual(['0', '3', '2', '6 500 FCFA']);

  // CH-205 is free tonight but still to clean: told apart from the ready room.
  expect(await page.getByTestId('aujourdhui-chambres-preparation').textContent()).toBe('1 prête, 1 à nettoyer');
  await page.getByTestId('aujourdhui-chambresLibres').click();
  const list = page.getByTestId('liste-aujourdhui');
  expect(await list.locator('tbody tr td:first-child').allTextContents()).toEqual(['CH-102', 'CH-205']);
  expect(await list.locator('.fd-tag-a-nettoyer').allTextContents()).toEqual(['À nettoyer']);
  await page.getByTestId('aujourdhui-enMaison').click();
  expect(await list.locator('tbody tr td:first-child').allTextContents()).toEqual(['SEJ-NRV-103', 'SEJ-NRV-102', 'SEJ-NRV-101']);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-aujourdhui-1280x800.png'), fullPage: true });

  await page.getByTestId('aujourdhui-departs').click();
  await list.getByRole('button', { name: 'Ouvrir SEJ-NRV-102' }).click();
  await page.getByTestId('fiche-module2').waitFor();
  expect(await page.getByTestId('fiche-module2').textContent()).toContain('SEJ-NRV-102');
}, 60_000);

test('the room board: today marked, a bar opens its record, an empty cell opens a pre-filled reservation', async () => {
  await nav('goTo', 'accueil');
  await page.getByTestId('ouvrir-planning').click();
  await page.getByTestId('planning-grille').waitFor();
  expect(await page.getByTestId('planning-periode').textContent()).toBe('du 23/11/2026 au 06/12/2026');
  expect(await page.getByTestId('planning-jour-aujourdhui').textContent()).toContain('29/11');
  expect(await page.getByTestId('planning-ligne-CH-201').locator('.fd-bar').count()).toBe(2);
  // The room still to clean is marked on its line.
  expect(await page.getByTestId('planning-ligne-CH-205').getAttribute('class')).toContain('fd-dirty');
  expect(await page.getByTestId('planning-ligne-CH-101').getAttribute('class')).not.toContain('fd-dirty');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-planning-1280x800.png') });

  await page.getByTestId('planning-barre-RES-NRV-201').click();
  await page.getByTestId('fiche-module3').waitFor();
  expect(await page.getByTestId('fiche-module3').textContent()).toContain('RES-NRV-201');

  await nav('goTo', 'planning');
  // An empty day of CH-205: the 10th column, 02/12.
  const track = page.getByTestId('planning-ligne-CH-205').locator('.fd-track');
  const box = (await track.boundingBox())!;
  await track.click({ position: { x: box.width * (9.5 / 14), y: box.height / 2 } });
  await page.getByTestId('bouton-enregistrer').waitFor();
  expect(await page.getByTestId('champ-numero_chambre').inputValue()).toBe('CH-205');
  expect(await page.getByTestId('champ-date_arrivee').inputValue()).toBe('02/12/2026');
  expect(await page.getByTestId('champ-date_depart').inputValue()).toBe('03/12/2026');
  // One night at the room's rate; a second night puts the amount in again.
  expect(await page.getByTestId('champ-montant_attendu').inputValue()).toBe('35 000');
  await page.getByTestId('champ-date_depart').fill('04/12/2026');
  await expect.poll(() => page.getByTestId('champ-montant_attendu').inputValue()).toBe('70 000');
  await page.getByTestId('btn-retour-vue-module').click();
  // A date was typed: leaving asks first.
  await page.getByTestId('btn-abandonner-saisie').click();

  // The next weeks: the passage of the 29th is gone, the couple's night of the 5th is there.
  await nav('goTo', 'planning');
  await page.getByTestId('planning-suivant').click();
  expect(await page.getByTestId('planning-periode').textContent()).toBe('du 30/11/2026 au 13/12/2026');
  expect(await page.getByTestId('planning-barre-SEJ-NRV-102').count()).toBe(0);
  expect(await page.getByTestId('planning-barre-RES-NRV-202').count()).toBe(1);
}, 60_000);

test('at phone width: one room per line, one day at a time', async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  await nav('goTo', 'accueil');
  await page.getByTestId('bloc-aujourdhui').waitFor();
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-aujourdhui-390x844.png'), fullPage: true });
  await nav('goTo', 'planning');
  await page.getByTestId('planning-telephone').waitFor();
  expect(await page.getByTestId('planning-jour').textContent()).toContain("29/11/2026 · aujourd'hui");
  const ch102 = page.getByTestId('planning-ligne-CH-102');
  expect(await ch102.locator('.fd-bar').allTextContents()).toEqual([expect.stringContaining('SEJ-NRV-102')]);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-planning-390x844.png'), fullPage: true });
  await page.getByTestId('planning-jour-suivant').click();
  await page.getByTestId('planning-jour-suivant').click();
  expect(await page.getByTestId('planning-jour').textContent()).toContain('01/12/2026');
  expect(await page.getByTestId('planning-ligne-CH-201').locator('.fd-bar').allTextContents()).toEqual([expect.stringContaining('RES-NRV-201')]);
  await page.setViewportSize({ width: 1280, height: 800 });
}, 60_000);

// Before any real record: the examples make the figures (they leave them once real ones exist, below).
test('figures of the example nights: occupancy, ADR, RevPAR, passages apart', async () => {
  await nav('goTo', 'chiffres');
  await page.getByTestId('chiffres-du').fill('27/11/2026');
  await page.getByTestId('chiffres-au').fill('30/11/2026');
  // Examples: SEJ-NRV-101 3 nights for 75 000 and SEJ-NRV-103 2 nights for 36 000 among 4 rooms × 4 nights.
  await expect
    .poll(() => page.getByTestId('chiffres-carte').allTextContents())
    .toEqual([
      "Taux d'occupation31,3 %5 nuitées vendues sur 16",
      'Prix moyen par nuitée (ADR)22 200 FCFArecette nuitées 111 000 FCFA',
      'Revenu par chambre disponible (RevPAR)6 938 FCFA16 nuitées disponibles (4 chambres)',
      'Passages (à part)5 000 FCFA1 passage',
    ]);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-chiffres-1280x800.png') });
}, 60_000);

const message = () => page.getByTestId('message-info-module').textContent();

test('an overlapping reservation raises the guard naming the other record; saving anyway is journaled', async () => {
  await nav('openModule', 'module3');
  await page.getByTestId('ajouter-module3').click();
  await page.getByTestId('champ-numero_chambre').fill('CH-101');
  await page.getByTestId('champ-client_nom').fill('M. Chevauchement Test');
  await page.getByTestId('champ-telephone').fill('+242 06 600 00 01');
  await page.getByTestId('champ-nb_personnes').fill('1');
  await page.getByTestId('champ-montant_attendu').fill('18000');
  await page.getByTestId('champ-montant_verse').fill('0');
  await page.getByTestId('champ-date_arrivee').fill('29/11/2026');
  await page.getByTestId('champ-date_depart').fill('30/11/2026');
  await page.getByTestId('bouton-enregistrer').click();
  const dialog = page.getByTestId('dialogue-chevauchement');
  await dialog.waitFor();
  expect(await dialog.getByTestId('chevauchement-autre').textContent()).toMatch(/^La chambre CH-101 est déjà prise du 28\/11\/2026 au 30\/11\/2026 par le séjour SEJ-NRV-103 /);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-chevauchement-1280x800.png') });
  await dialog.getByRole('button', { name: 'Modifier' }).click();
  expect(await dialog.count()).toBe(0);
  expect(await page.getByTestId('champ-client_nom').inputValue()).toBe('M. Chevauchement Test');

  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('btn-enregistrer-quand-meme').click();
  await expect.poll(message).toContain('Enregistrement créé avec succès.');
  await nav('goTo', 'journal');
  const journal = page.getByTestId('ecran-journal');
  await journal.locator('tbody tr').first().waitFor();
  expect(await journal.locator('tbody tr').first().textContent()).toContain('CHEVAUCHEMENT_ACCEPTE');
}, 60_000);

test('"Transformer en séjour" → "Départ" → housekeeping → room free again, each step in the journal', async () => {
  await nav('openModule', 'module3');
  await page.getByTestId('recherche-module3').fill('RES-NRV-201');
  await page.getByTestId('liste-module3').getByRole('button', { name: 'Ouvrir' }).first().click();
  await page.getByTestId('btn-transformer-sejour').click();
  // Booked for the 1st, turned into a stay on the 29th: the desk is asked which arrival to take.
  const ask = page.getByTestId('dialogue-date-arrivee');
  expect(await ask.getByTestId('arrivee-aujourdhui').textContent()).toBe("Arrivée aujourd'hui : du 29/11/2026 au 04/12/2026, 5 nuits, 125 000 FCFA");
  expect(await ask.getByTestId('arrivee-prevue').textContent()).toBe('Dates prévues : du 01/12/2026 au 04/12/2026, 3 nuits, 75 000 FCFA');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-transformer-date-1280x800.png') });
  await ask.getByTestId('btn-garder-dates').click();
  await page.getByTestId('module-module2').waitFor();
  expect(await page.getByTestId('champ-numero_chambre').inputValue()).toBe('CH-201');
  expect(await page.getByTestId('champ-quantite').inputValue()).toBe('3');
  expect(await page.getByTestId('champ-montant_verse').inputValue()).toBe('25 000');
  expect(await page.getByTestId('champ-montant_total').inputValue()).toBe('75 000 FCFA');
  await page.getByTestId('champ-piece_identite').fill('CNI-CG-2001');
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(message).toContain('Réservation « Honorée ».');

  await page.getByTestId('recherche-module2').fill('Cabinet Audit');
  await page.getByTestId('liste-module2').getByRole('button', { name: 'Ouvrir' }).first().click();
  await page.getByTestId('btn-depart-sejour').click();
  const folio = page.getByTestId('dialogue-folio');
  await expect.poll(() => folio.getByTestId('folio-solde').textContent()).toBe('50 000 FCFA');
  await folio.getByTestId('folio-motif').fill('Facture entreprise à régler par virement');
  await folio.getByTestId('btn-folio-laisser-du').click();
  await expect.poll(message).toContain('Départ enregistré : séjour clôturé, chambre CH-201 « À nettoyer ».');

  const housekeeping = async (room: string, agent: string) => {
    await nav('openModule', 'module4');
    await page.getByTestId('ajouter-module4').click();
    await page.getByTestId('champ-numero_chambre').fill(room);
    await page.getByTestId('champ-agent_etage').fill(agent);
    await page.getByTestId('champ-draps_serviettes').fill('2');
    await page.getByTestId('champ-cout_entretien').fill('1500');
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(message).toContain('Enregistrement créé avec succès.');
    await page.getByTestId('recherche-module4').fill(agent);
    await page.getByTestId('liste-module4').getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module4').waitFor();
  };
  // CH-201 is to clean, but the example stay SEJ-NRV-101 is still in house there: not offered.
  await housekeeping('CH-201', 'Clarisse');
  expect(await page.getByTestId('btn-chambre-libre').count()).toBe(0);
  await housekeeping('CH-205', 'Mireille');
  await page.getByTestId('btn-chambre-libre').click();
  await expect.poll(message).toContain('Chambre CH-205 marquée « Libre & prête ».');

  await nav('goTo', 'journal');
  const journal = page.getByTestId('ecran-journal');
  await journal.locator('tbody tr').first().waitFor();
  const rows = (await journal.locator('tbody tr').allTextContents()).slice(0, 8);
  // Newest first: room freed, two housekeeping records, the departure (room then stay) after the balance left due, the reservation honoured once its stay was saved.
  const expected = [
    /CHAMBRE_LIBREchambres_hotel:ex-module1-4/,
    /CREATIONmenage_chambres:/,
    /CREATIONmenage_chambres:/,
    /DEPARTchambres_hotel:ex-module1-3/,
    /DEPARTsejours_passages:/,
    /SOLDE_DUsejours_passages:/,
    /HONOREEreservations_hotel:ex-module3-1/,
    /CREATIONsejours_passages:/,
  ];
  rows.forEach((row, i) => expect(row).toMatch(expected[i]));

  await nav('goTo', 'accueil');
  await page.getByTestId('ouvrir-planning').click();
  await page.getByTestId('planning-ligne-CH-201').waitFor();
  expect(await page.getByTestId('planning-ligne-CH-201').locator('.fd-room-status').textContent()).toBe('À nettoyer');
  expect(await page.getByTestId('planning-ligne-CH-205').locator('.fd-room-status').textContent()).toBe('Libre & prête');
}, 90_000);

test('two tabs turn one reservation into one stay: the second is refused before its stay is written', async () => {
  const other = await served.open(context, { blockOutside: true });
  await other.getByLabel('Code PIN (6 chiffres) *').fill(PIN);
  await other.getByRole('button', { name: "Déverrouiller l'application" }).click();
  await other.getByTestId('bloc-aujourdhui').waitFor();
  for (const tab of [page, other]) {
    await nav('openModule', 'module3', tab);
    await tab.getByTestId('recherche-module3').fill('RES-NRV-203');
    await tab.getByTestId('liste-module3').getByRole('button', { name: 'Ouvrir' }).first().click();
    await tab.getByTestId('btn-transformer-sejour').click();
    await tab.getByTestId('btn-garder-dates').click();
    await tab.getByTestId('champ-piece_identite').fill('CNI-CG-2003');
  }
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(message).toContain('Réservation « Honorée ».');
  await other.getByTestId('bouton-enregistrer').click();
  await expect
    .poll(() => other.getByTestId('message-info-module').textContent())
    .toContain('Cette réservation est déjà « Honorée » : elle a déjà été transformée en séjour.');
  await other.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-deja-honoree-1280x800.png') });
  await other.close();
  await nav('openModule', 'module2');
  await page.getByTestId('recherche-module2').fill('Massamba');
  await expect.poll(() => page.getByTestId('liste-module2').getByRole('button', { name: 'Ouvrir' }).count()).toBe(1);
}, 90_000);

test('a cash close with a counted amount that differs shows the difference and locks the day for an operator', async () => {
  await nav('goTo', 'accueil');
  await page.getByTestId('ouvrir-cloture').click();
  await page.getByTestId('ecran-cloture-caisse').waitFor();
  expect(await page.getByTestId('cloture-jour').inputValue()).toBe('29/11/2026');
  await page.getByTestId('cloture-jour').fill('28/11/2026');
  await expect.poll(() => page.getByTestId('cloture-attendu').textContent()).toBe('Espèces attendues : 94 000 FCFA');
  await page.getByTestId('cloture-compte').fill('90000');
  expect(await page.getByTestId('cloture-ecart').textContent()).toBe('Écart : -4 000 FCFA (manquant)');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-cloture-1280x800.png') });
  // Every figure is shown once more before the day is closed.
  await page.getByTestId('btn-verifier-cloture').click();
  await page.getByTestId('btn-confirmer-cloture').click();
  await expect.poll(() => page.getByTestId('message-cloture').textContent()).toBe('Caisse du 28/11/2026 clôturée. Écart espèces : -4 000 FCFA.');
  await page.getByTestId('cloture-faite').waitFor();

  // Its A4: the day's totals and the confirmed count, on the preview and in the saved PDF.
  await page.getByTestId('btn-apercu-cloture').click();
  const sheet = page.getByTestId('apercu-feuille-a4').first();
  expect(await sheet.getByTestId('apercu-ligne-totaux').textContent()).toBe('TOTAL (2 mouvement(s))118 000 FCFA24 000 FCFA94 000 FCFA');
  expect(await sheet.getByTestId('apercu-note').allTextContents()).toContain('Écart espèces : -4 000 FCFA (manquant)');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-cloture-a4-1280x800.png') });
  if (served.app) {
    const pdf = join(served.app.home, 'Documents', 'ORVELA Norvane', 'CLOTURE-20261128.pdf');
    await page.getByTestId('apercu-telecharger-pdf').click();
    await expect.poll(() => existsSync(pdf), { timeout: 30_000 }).toBe(true);
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    expect(text).toContain('CLÔTURE DE CAISSE DU 28/11/2026');
    expect(text).toContain('TOTAL (2 mouvement(s)) 118 000 FCFA 24 000 FCFA 94 000 FCFA');
    expect(text).toContain('Espèces comptées : 90 000 FCFA');
    expect(text).toContain('Écart espèces : -4 000 FCFA (manquant)');
  }
  await page.getByTestId('fermer-apercu').click();

  await nav('goTo', 'journal');
  await page.getByTestId('ecran-journal').locator('tbody tr').first().waitFor();
  expect(await page.getByTestId('ecran-journal').locator('tbody tr').first().textContent()).toContain('CLOTURE_CAISSEcaisse_reception:28/11/2026');

  // An operator, signed in for real.
  await nav('goTo', 'equipe');
  await page.getByLabel('Nom complet *').fill('Olivier Opérateur');
  await page.getByLabel('Identifiant *').fill('olivier');
  await page.getByLabel('Mot de passe *').fill('secret1');
  await page.getByLabel('PIN (6 chiffres) *').fill('223344');
  await page.getByLabel('Confirmer le PIN *').fill('223344');
  await page.getByLabel('Rôle').selectOption('operateur');
  await page.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
  await page.getByTestId('ecran-equipe').locator('tbody tr').filter({ hasText: 'olivier' }).waitFor();
  await page.getByRole('button', { name: 'Verrouiller la session' }).click();
  const account = page.getByLabel('Compte *');
  if ((await account.evaluate((el) => el.tagName)) === 'SELECT') await account.selectOption({ label: 'Olivier Opérateur (olivier)' });
  else await account.fill('Olivier Opérateur (olivier)');
  await page.getByLabel('Code PIN (6 chiffres) *').fill('223344');
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
  await page.getByTitle('Verrouiller (olivier)').waitFor();

  await nav('openModule', 'module5');
  await page.getByTestId('recherche-module5').fill('CHG-NRV-403');
  await page.getByTestId('liste-module5').getByRole('button', { name: 'Modifier' }).first().click();
  await expect.poll(message).toContain('Mouvement de caisse clôturé : seul un gérant ou le propriétaire peut le modifier.');
  expect(await page.getByTestId('module-module5').getAttribute('data-vue')).toBe('liste');

  await page.getByTestId('ajouter-module5').click();
  await page.getByTestId('champ-date_mvt').fill('28/11/2026');
  await page.getByTestId('champ-designation').fill('Recette oubliée');
  await page.getByTestId('champ-receptionniste').fill('Olivier');
  await page.getByTestId('champ-montant_mvt').fill('5000');
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(message).toContain('La caisse du 28/11/2026 est clôturée');
  // The same movement on the open day goes through.
  await page.getByTestId('champ-date_mvt').fill('29/11/2026');
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(message).toContain('Enregistrement créé avec succès.');
}, 120_000);

test('a week later, before and after the change hour: late departures, a guest who did not come, the day close', async () => {
  // The owner again (the cash close signed an operator in).
  await page.getByRole('button', { name: 'Verrouiller la session' }).click();
  const account = page.getByLabel('Compte *');
  if ((await account.evaluate((el) => el.tagName)) === 'SELECT') {
    const owner = (await account.locator('option').allTextContents()).find((t) => t.trim() !== '' && !t.includes('olivier'))!;
    await account.selectOption({ label: owner });
  }
  await page.getByLabel('Code PIN (6 chiffres) *').fill(PIN);
  await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
  await page.getByTestId('bloc-aujourdhui').waitFor();

  // 05:30 on Sunday 6 December: with the day changing at 06:00 it is still Saturday the 5th.
  await context.clock.setFixedTime(new Date('2026-12-06T04:30:00Z'));
  await nav('goTo', 'parametres');
  await nav('goTo', 'accueil');
  await expect.poll(() => page.getByTestId('aujourdhui-date').textContent()).toBe('samedi 5 décembre 2026');
  await nav('goTo', 'parametres');
  await page.getByTestId('param-changement-journee').fill('05:00');
  await page.getByTestId('btn-enregistrer-changement-journee').click();
  await expect.poll(() => page.getByTestId('message-parametres').textContent()).toContain('Changement de journée enregistré : la date hôtel change chaque jour à 05:00.');
  await nav('goTo', 'accueil');
  await expect.poll(() => page.getByTestId('aujourdhui-date').textContent()).toBe('dimanche 6 décembre 2026');

  const todo = page.getByTestId('aujourdhui-a-traiter');
  expect(await todo.getByTestId('a-traiter-SEJ-NRV-102').textContent()).toContain('Départ en retard');
  expect(await todo.getByTestId('a-traiter-SEJ-NRV-101').textContent()).toContain('Départ en retard');
  expect(await todo.getByTestId('a-traiter-RES-NRV-202').textContent()).toContain('Non présenté ?');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-a-traiter-1280x800.png'), fullPage: true });
  // On a phone the lines stack: the table is no wider than the screen.
  await page.setViewportSize({ width: 390, height: 844 });
  await expect.poll(() => todo.locator('table').evaluate((t) => t.scrollWidth <= window.innerWidth)).toBe(true);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-a-traiter-390x844.png'), fullPage: true });
  await page.setViewportSize({ width: 1280, height: 800 });

  // The guest of RES-NRV-202 never came: the deposit is kept, CH-205 released.
  await todo.getByRole('button', { name: 'Non présentée RES-NRV-202' }).click();
  const noShow = page.getByTestId('dialogue-non-presentee');
  expect(await noShow.getByTestId('arrhes-conservees').textContent()).toBe('Arrhes conservées : 15 000 FCFA — la chambre CH-205 est libérée.');
  await noShow.getByRole('button', { name: 'Marquer « Non présentée »' }).click();
  await expect.poll(() => page.getByTestId('message-aujourdhui').textContent()).toContain('Réservation RES-NRV-202 « Non présentée » : arrhes conservées 15 000 FCFA, chambre CH-205 libérée.');
  // The passage of the 29th finally leaves.
  await todo.getByRole('button', { name: 'Départ SEJ-NRV-102' }).click();
  await expect.poll(() => page.getByTestId('message-aujourdhui').textContent()).toContain('Départ enregistré : séjour clôturé, chambre CH-102 « À nettoyer ».');
  expect(await todo.getByTestId('a-traiter-SEJ-NRV-102').count()).toBe(0);

  // The late stays still hold their rooms on the board, drawn on to tonight.
  await page.getByTestId('ouvrir-planning').click();
  await page.getByTestId('planning-grille').waitFor();
  expect(await page.getByTestId('planning-barre-SEJ-NRV-101').getAttribute('class')).toContain('fd-retard');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-planning-retards-1280x800.png') });

  // The day close lists what is still open, then moves the hotel date on.
  await nav('goTo', 'accueil');
  await page.getByTestId('ouvrir-cloture-journee').click();
  const close = page.getByTestId('cloture-journee');
  await close.waitFor();
  expect(await close.getByTestId('cloture-point-retard').count()).toBeGreaterThan(0);
  expect(await close.getByTestId('cloture-point-caisse').count()).toBe(1);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-cloture-journee-1280x800.png'), fullPage: true });
  await close.getByTestId('btn-passer-jour-suivant').click();
  await expect.poll(() => page.getByTestId('aujourdhui-date').textContent()).toBe('lundi 7 décembre 2026');
  await nav('goTo', 'journal');
  await page.getByTestId('ecran-journal').locator('tbody tr').first().waitFor();
  expect(await page.getByTestId('ecran-journal').locator('tbody tr').first().textContent()).toContain('CLOTURE_JOURNEEjournee:06/12/2026');
}, 120_000);

test('a room typed as "102" is refused with the rooms to choose from; a guest checked into a room to clean is warned, then the room is "Occupée"', async () => {
  // The hotel date is now the 7th; CH-102 was left to clean by the departure of the passage.
  await nav('openModule', 'module2');
  await page.getByTestId('ajouter-module2').click();
  await page.getByTestId('champ-date_arrivee').fill('07/12/2026');
  await page.getByTestId('champ-date_depart').fill('08/12/2026');
  await page.getByTestId('champ-numero_chambre').fill('102');
  await page.getByTestId('champ-client_nom').fill('M. Nouvel Arrivant');
  await page.getByTestId('champ-piece_identite').fill('CNI-CG-7007');
  await page.getByTestId('champ-telephone').fill('+242 06 700 70 07');
  await page.getByTestId('champ-prix_unitaire').fill('12000');
  await page.getByTestId('champ-montant_verse').fill('0');
  await page.getByTestId('bouton-enregistrer').click();
  const refusal = "La chambre « 102 » n'existe pas dans Chambres et tarifs. Vouliez-vous dire CH-102 ? Chambres : CH-101, CH-102, CH-201, CH-205.";
  await expect.poll(message).toContain(refusal);
  expect(await page.getByTestId('module-module2').locator('.ws-error').allTextContents()).toEqual([refusal]);
  expect(await page.getByTestId('module-module2').getAttribute('data-vue')).not.toBe('liste');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-chambre-inconnue-1280x800.png') });

  // The room as the hotel writes it, in another case: a warning the desk may pass, not a refusal.
  await page.getByTestId('champ-numero_chambre').fill('ch-102');
  await page.getByTestId('bouton-enregistrer').click();
  const warning = page.getByTestId('dialogue-chambre-a-nettoyer');
  await warning.waitFor();
  expect(await warning.getByTestId('avertissement-chambre').textContent()).toBe(
    "La chambre CH-102 est « À nettoyer » : le ménage n'y est pas encore fait. Installer le client quand même ?",
  );
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'frontdesk-chambre-a-nettoyer-1280x800.png') });
  await warning.getByRole('button', { name: 'Modifier' }).click();
  expect(await warning.count()).toBe(0);
  await page.getByTestId('bouton-enregistrer').click();
  await warning.getByTestId('btn-enregistrer-quand-meme').click();
  await expect.poll(message).toContain('Enregistrement créé avec succès. Chambre CH-102 « Occupée ».');

  await nav('goTo', 'journal');
  await page.getByTestId('ecran-journal').locator('tbody tr').first().waitFor();
  expect(await page.getByTestId('ecran-journal').locator('tbody tr').first().textContent()).toMatch(/ARRIVEEchambres_hotel:ex-module1-2/);
  await nav('goTo', 'planning');
  await page.getByTestId('planning-ligne-CH-102').waitFor();
  expect(await page.getByTestId('planning-ligne-CH-102').locator('.fd-room-status').textContent()).toBe('Occupée');
  expect(await page.getByTestId('planning-ligne-CH-102').getAttribute('class')).not.toContain('fd-dirty');

  // Real stays exist now: the example nights have left the figures of the same period.
  await nav('goTo', 'chiffres');
  // Typed again until both fields hold the period: a loaded machine may still be drawing the screen's default.
  const period = async () => {
    for (const [id, v] of [['chiffres-du', '27/11/2026'], ['chiffres-au', '30/11/2026']] as const) {
      if ((await page.getByTestId(id).inputValue()) !== v) await page.getByTestId(id).fill(v);
    }
    return (await page.getByTestId('chiffres-carte').allTextContents())[0];
  };
  await expect.poll(period).toContain('0 nuitées vendues sur 16');
  expect((await page.getByTestId('chiffres-carte').allTextContents())[3]).toBe('Passages (à part)0 FCFA0 passage');
}, 90_000);
