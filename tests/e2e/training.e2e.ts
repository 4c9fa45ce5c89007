// Training inside the real application (binary in browser mode): a room made in training mode stays
// out of the real list, the pick lists, the dashboard counts and the journal, its draft never
// restores into a real form; then the evaluation marked and stored, the certificate preview with
// the reference of the first attempt, and the help screen's module pages.
import { beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { MODULES } from '../../ui/domain/catalogue';
import { buildQuiz } from '../../ui/training/quiz';
import { storedRows } from './support/stored';

const PIN = '246810';
const served = useServedApp();
let page: Page;

beforeAll(async () => {
  page = await served.open(await served.newContext({ width: 1280, height: 800 }), { blockOutside: true });
}, 60_000);

const nav = (fn: 'goTo' | 'openModule', arg: string) =>
  page.evaluate(([f, a]) => (window as unknown as { __orvelaNavigation: Record<string, (x: string) => void> }).__orvelaNavigation[f](a), [fn, arg] as const);
const count = (mid: string) => page.getByTestId(`module-${mid}`).locator('.ws-count').textContent();
const banner = () => page.getByTestId('bandeau-formation');

const rawRows = (table: string) => storedRows(page, table);

async function fillRoom(numero: string) {
  await page.getByTestId('champ-numero_chambre').fill(numero);
  await page.getByTestId('champ-equipements').fill('Ventilateur, TV');
  await page.getByTestId('champ-quantite_stock').fill('1');
  await page.getByTestId('champ-tarif_passage').fill('5000');
  await page.getByTestId('champ-prix_unitaire').fill('11000');
}

test('a training room stays apart from the hotel data', async () => {
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await expect.poll(() => page.getByTestId('compte-module1').textContent()).toBe('4');
  await nav('openModule', 'module1');
  await expect.poll(() => count('module1')).toBe('4 éléments (exemples)');
  // A real form half typed, then training started from it.
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-numero_chambre').fill('CH-VRAIE');
  await page.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
  await banner().waitFor();
  expect(await banner().evaluate((e) => [getComputedStyle(e).backgroundColor, getComputedStyle(e).color])).toEqual(['rgb(37, 99, 235)', 'rgb(255, 255, 255)']);
  await expect.poll(() => page.getByTestId('module-module1').getAttribute('data-vue')).toBe('liste');
  await expect.poll(() => count('module1')).toBe('0 élément');

  // The training form does not restore the real draft.
  await page.getByTestId('ajouter-module1').click();
  expect(await page.getByTestId('champ-numero_chambre').inputValue()).not.toBe('CH-VRAIE');
  await fillRoom('CH-ECOLE');
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => count('module1')).toBe('1 élément');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'formation-mode-chambres-1280x800.png') });

  const rooms = await rawRows('chambres_hotel');
  const school = rooms.find((r) => r.numero_chambre === 'CH-ECOLE')!;
  expect(school.est_formation).toBe(true);
  expect((await rawRows('journal')).filter((e) => String(e.cible).includes(String(school.id)))).toEqual([]);

  // In training, a stay's room suggestions are the training rooms only.
  await nav('openModule', 'module2');
  await expect.poll(() => count('module2')).toBe('0 élément');
  await page.getByTestId('ajouter-module2').click();
  const suggestions = page.locator('datalist#suggestions-numero_chambre option');
  await expect.poll(() => suggestions.evaluateAll((os) => os.map((o) => (o as HTMLOptionElement).value))).toEqual(['CH-ECOLE']);
  await page.getByTestId('champ-client_nom').fill('Stagiaire');
  await page.getByRole('button', { name: 'Annuler' }).click();
  const guard = page.getByTestId('modal-protection-saisie');
  if (await guard.isVisible()) await page.getByTestId('btn-abandonner-saisie').click();

  // The dashboard counts real records only, even in training mode.
  await nav('goTo', 'accueil');
  await expect.poll(() => page.getByTestId('compte-module1').textContent()).toBe('4');
  await nav('goTo', 'formation');
  await expect.poll(() => page.getByTestId('formation-module1').textContent()).toContain("Fiches d'entraînement créées : 1");

  // Back to operations: the open module screen reloads without the training room; the real draft is back.
  await nav('openModule', 'module1');
  await expect.poll(() => count('module1')).toBe('1 élément');
  await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
  await expect.poll(() => banner().count()).toBe(0);
  await expect.poll(() => count('module1')).toBe('4 éléments (exemples)');
  expect(await page.getByTestId('liste-module1').textContent()).not.toContain('CH-ECOLE');
  await page.getByTestId('ajouter-module1').click();
  expect(await page.getByTestId('champ-numero_chambre').inputValue()).toBe('CH-VRAIE');
  const keys = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('orvela-draft-module1')).sort());
  // One draft, the operational one, kept under the signed-in account.
  expect(keys).toHaveLength(1);
  expect(keys[0]).toMatch(/^orvela-draft-module1-op-[0-9a-f-]{36}$/);
  await page.getByTestId('btn-retour-vue-module').click();
}, 120_000);

/** Answers the open evaluation of `mid` with the first `right` answers right and the rest wrong. */
async function answer(mid: string, right: number) {
  const quiz = buildQuiz(MODULES.find((m) => m.id === mid)!);
  const form = page.getByTestId('quiz-formation');
  for (const [i, q] of quiz.entries()) {
    const option = i < right ? q.bonne : (q.bonne + 1) % 3;
    await form.getByRole('group', { name: `Question ${i + 1}/5 — ${q.enonce}` }).getByRole('radio', { name: q.options[option], exact: true }).check();
  }
}

test('evaluation, best mark and certificate preview', async () => {
  await nav('goTo', 'formation');
  const screen = page.getByTestId('ecran-formation');
  await screen.getByText('Progression : 0 module(s) réussi(s) sur 5 (seuil de réussite : 14/20).', { exact: false }).waitFor();
  const message = page.getByTestId('message-formation');

  await page.getByTestId('evaluer-module1').click();
  await page.getByTestId('soumettre-quiz-formation').click();
  await expect.poll(() => message.textContent()).toContain("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
  expect(await rawRows('formation')).toEqual([]);
  await page.getByTestId('quiz-formation').waitFor();

  await answer('module1', 3);
  await page.getByTestId('quiz-formation').screenshot({ path: join(SCREENSHOT_DIR, 'formation-quiz.png') });
  await page.getByTestId('soumettre-quiz-formation').click();
  await expect.poll(() => message.textContent()).toContain('Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.');
  expect(await page.getByTestId('quiz-formation').count()).toBe(0);
  expect(await page.getByTestId('badge-formation-module1').textContent()).toBe('À reprendre');
  const [first] = await rawRows('formation');
  expect(first).toMatchObject({ module_id: 'module1', etat: 'en_cours', note: 12 });
  expect(first.reference).toMatch(/^CERT-NRV-MODULE1-\d{4}$/);

  await page.getByTestId('evaluer-module1').click();
  await answer('module1', 4);
  await page.getByTestId('soumettre-quiz-formation').click();
  await expect.poll(() => message.textContent()).toContain('Évaluation réussie pour « Chambres et tarifs » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !');
  expect(await page.getByTestId('badge-formation-module1').textContent()).toBe('Réussi');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'formation-1280x800.png'), fullPage: true });

  await page.getByTestId('certificat-module1').click();
  const dialog = page.getByRole('dialog', { name: 'Titre officiel ORVELA' });
  await dialog.waitFor();
  const text = await dialog.textContent();
  expect(text).toContain(`Réf. : ${first.reference}`);
  expect(text).toContain('avec la note vérifiée de 16/20.');
  await dialog.screenshot({ path: join(SCREENSHOT_DIR, 'formation-certificat-apercu.png') });
  // The PDF is written through the host into the Documents folder, under its reference.
  await page.getByTestId('telecharger-titre-pdf').click();
  const fileName = `Certificat-ORVELA-${first.reference}.pdf`;
  await expect.poll(() => message.textContent(), { timeout: 30_000 }).toContain(fileName);
  if (served.app) {
    const file = join(served.app.home, 'Documents', 'ORVELA Norvane', fileName);
    expect(execFileSync('pdfinfo', [file], { encoding: 'utf8' })).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    expect(text).toContain(`Réf. : ${first.reference}`);
    expect(text).toContain('avec la note vérifiée de 16/20 (seuil requis : 14/20).');
  }
  await page.keyboard.press('Escape');
  await expect.poll(() => dialog.count()).toBe(0);
}, 120_000);

test('all five passed: the diploma, issued once and reprinted with the same reference; practice starts from a card', async () => {
  await nav('goTo', 'formation');
  for (const m of MODULES.slice(1)) {
    await page.getByTestId(`evaluer-${m.id}`).click();
    await answer(m.id, 5);
    await page.getByTestId('soumettre-quiz-formation').click();
    await expect.poll(() => page.getByTestId(`badge-formation-${m.id}`).textContent()).toBe('Réussi');
  }
  await page.getByText('Progression : 5 module(s) réussi(s) sur 5', { exact: false }).waitFor();
  const dialog = page.getByRole('dialog', { name: 'Titre officiel ORVELA' });
  const references: string[] = [];
  for (let i = 0; i < 2; i++) {
    await page.getByRole('button', { name: 'Ouvrir le diplôme officiel ORVELA' }).click();
    const text = (await dialog.textContent()) ?? '';
    expect(text).toContain('DIPLÔME OFFICIEL ORVELA DE FIN DE FORMATION');
    references.push(/Réf\. : (DIPL-NRV-\d{4})/.exec(text)?.[1] ?? '');
    expect(text).toContain('FORMATION — DONNÉES FICTIVES');
    if (i === 0) await dialog.screenshot({ path: join(SCREENSHOT_DIR, 'formation-diplome-apercu.png') });
    await dialog.getByRole('button', { name: 'Fermer' }).click();
  }
  expect(references[0]).toMatch(/^DIPL-NRV-\d{4}$/);
  expect(references[1]).toBe(references[0]);

  await page.getByTestId('formation-module4').getByRole('button', { name: "S'entraîner en mode formation" }).click();
  await banner().waitFor();
  await expect.poll(() => count('module4')).toBe('0 élément');
  await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
  await expect.poll(() => count('module4')).toBe('3 éléments (exemples)');
}, 120_000);

test('help: one page per module, and its button lands on the module list', async () => {
  await nav('goTo', 'aide');
  const help = page.getByTestId('ecran-aide');
  expect(await help.getByRole('button', { pressed: true }).textContent()).toBe('Prise en main');
  await page.getByTestId('aide-onglet-module3').click();
  const card = page.getByTestId('aide-module-module3');
  expect(await card.locator('li').count()).toBe(4);
  expect(await card.locator('li').nth(1).locator('strong').textContent()).toBe(
    MODULES[2].champs.filter((f) => f.obligatoire).map((f) => f.libelle).join(', '),
  );
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'aide-module3-1280x800.png'), fullPage: true });
  await page.getByRole('button', { name: 'Ouvrir Réservations et arrivées' }).click();
  await page.getByTestId('liste-module3').waitFor();
  // Step 1 names the list's square "+" button by what it shows, step 3 the rows' "Ouvrir".
  expect(await page.getByTestId('ajouter-module3').textContent()).toContain('+');
  expect(await page.getByTestId('liste-module3').getByRole('button', { name: 'Ouvrir', exact: true }).count()).toBe(3);
}, 60_000);
