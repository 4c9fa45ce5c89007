// The module workspace in Chromium, mounted alone over the real store, at a desktop width and at
// a phone width. Each test gets a fresh browser context, so a fresh database.
import { describe, expect, test } from 'vitest';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useHarness } from './support/harness';

type Mode = { nom: 'bureau' | 'telephone'; phone: boolean; viewport: { width: number; height: number } };
const MODES: Mode[] = [
  { nom: 'bureau', phone: false, viewport: { width: 1280, height: 800 } },
  { nom: 'telephone', phone: true, viewport: { width: 390, height: 844 } },
];

const h = useHarness();

// Locator checks that retry until they hold (vitest's expect has no locator matchers).
const settle = { timeout: 10_000, interval: 50 };
async function visible(l: Locator) {
  await l.waitFor({ state: 'visible', timeout: 10_000 });
}
async function count(l: Locator, n: number) {
  await expect.poll(() => l.count(), settle).toBe(n);
}
async function hasText(l: Locator, t: string | string[]) {
  if (Array.isArray(t)) await expect.poll(() => l.allTextContents(), settle).toEqual(t);
  else await expect.poll(() => l.textContent(), settle).toBe(t);
}
async function containsText(l: Locator, t: string) {
  await expect.poll(async () => (await l.textContent()) ?? '', settle).toContain(t);
}
async function hasValue(l: Locator, v: string) {
  await expect.poll(() => l.inputValue(), settle).toBe(v);
}
async function accessibleName(l: Locator, name: string) {
  await expect.poll(() => l.getAttribute('aria-label'), settle).toBe(name);
}

interface Mount {
  module: string;
  role?: string;
  nomOrganisme?: string;
  training?: boolean;
}

async function openHarness(mode: Mode): Promise<Page> {
  const context = await h.browser.newContext({ viewport: mode.viewport });
  // The messaging link would leave the machine: keep the URL instead of opening it.
  await context.addInitScript(() => {
    const w = window as unknown as { __opened: string[] };
    w.__opened = [];
    window.open = ((url?: string | URL) => {
      w.__opened.push(String(url));
      return null;
    }) as typeof window.open;
  });
  await context.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  const page = await context.newPage();
  await page.goto(h.vite.url + 'tests/e2e/harness/workspace.html');
  await page.waitForFunction(() => 'openDb' in window || '__ws' in window);
  await page.locator('#harness-idle').waitFor();
  return page;
}

async function ws<T>(page: Page, fn: string, ...args: unknown[]): Promise<T> {
  return page.evaluate(([f, a]) => (window as any).__ws[f as string](...(a as unknown[])), [fn, args] as const);
}

async function mount(page: Page, m: Mount): Promise<Locator> {
  await page.evaluate((c) => (window as any).__mount(c), m);
  const root = page.getByTestId(`module-${m.module}`);
  await root.locator('.ws-count').waitFor();
  await expect.poll(() => root.getByText('Chargement des données locales...').count()).toBe(0);
  return root;
}

const rows = (page: Page, mid: string) => page.locator(`[data-testid="liste-${mid}"] tbody tr[data-record-id]`);
const cells = (page: Page, mid: string, cle: string) => rows(page, mid).locator(`td[data-cle="${cle}"]`);
const rowOf = (page: Page, mid: string, text: string) => rows(page, mid).filter({ hasText: text });
const card = (page: Page, label: string) => page.locator('.ws-card').filter({ has: page.getByText(label, { exact: true }) }).locator('.ws-card-value');
const message = (page: Page) => page.getByTestId('message-info-module');

async function openEdit(page: Page, mode: Mode, mid: string, text: string) {
  if (mode.phone) {
    await rowOf(page, mid, text).getByTestId(`btn-actions-ligne-${mid}`).click();
    await page.getByRole('button', { name: "Modifier l'enregistrement" }).click();
  } else {
    await rowOf(page, mid, text).getByTestId(`modifier-ligne-${mid}`).click();
  }
  await page.getByTestId('bouton-enregistrer').waitFor();
}

async function openSheet(page: Page, mode: Mode, mid: string, text: string) {
  if (mode.phone) await rowOf(page, mid, text).locator('td[data-cle]').first().click();
  else await rowOf(page, mid, text).getByRole('button', { name: 'Ouvrir' }).click();
  await page.getByTestId(`fiche-${mid}`).waitFor();
}

/** Texts of the cells whose content does not fit their box (cut or ended in "…"). */
async function clipped(l: Locator): Promise<string[]> {
  return l.evaluateAll((els) => els.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent ?? ''));
}

async function shot(page: Page, mode: Mode, name: string) {
  await page.screenshot({ path: join(SCREENSHOT_DIR, `workspace-${name}-${mode.nom}.png`), fullPage: false });
}

function stay(values: Record<string, unknown>) {
  const quantite = Number(values.quantite ?? 1);
  const prix = Number(values.prix_unitaire ?? 10000);
  const verse = Number(values.montant_verse ?? 0);
  return {
    numero_fiche: 'SEJ-REEL',
    date_arrivee: '30/11/2026',
    date_depart: '01/12/2026',
    numero_chambre: 'CH-101',
    client_nom: 'M. Réel',
    piece_identite: 'CNI-1',
    telephone: '+242 06 000 00 00',
    formule: 'Nuitée complète',
    quantite,
    prix_unitaire: prix,
    montant_total: quantite * prix,
    montant_verse: verse,
    reste_a_payer: Math.max(0, quantite * prix - verse),
    mode_reglement: 'Espèces',
    statut: 'En cours',
    observations: '',
    est_exemple: false,
    ...values,
  };
}

describe.each(MODES)('espace module ($nom)', (mode) => {
  test('indicators leave the examples out once real records are displayed', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    await ws(page, 'upsertRecord', 'sejours_passages', stay({ numero_fiche: 'SEJ-R1', quantite: 1, prix_unitaire: 20000 }), 'proprietaire');
    await ws(page, 'upsertRecord', 'sejours_passages', stay({ numero_fiche: 'SEJ-R2', quantite: 2, prix_unitaire: 15000, montant_verse: 30000, statut: 'Soldé' }), 'proprietaire');
    const root = await mount(page, { module: 'module2' });
    await expect.poll(() => root.locator('.ws-count').textContent()).toBe('5 éléments');
    expect(await card(page, 'Montant total des séjours').textContent()).toBe('50 000 FCFA');
    expect(await card(page, 'Reste à recouvrer').textContent()).toBe('20 000 FCFA');
    expect(await card(page, 'Séjours (En cours)').textContent()).toBe('1');
    expect(await card(page, 'Total séjours').textContent()).toBe('2');
    await shot(page, mode, 'liste-sejours');
    // Only examples on display: they count, and the heading says so.
    await page.getByTestId('recherche-module2').fill('SEJ-NRV');
    await expect.poll(() => root.locator('.ws-count').textContent()).toBe('3 éléments (exemples)');
    expect(await card(page, 'Montant total des séjours').textContent()).toBe('116 000 FCFA');
    expect(await card(page, 'Reste à recouvrer').textContent()).toBe('11 000 FCFA');
    if (mode.phone) {
      // Amounts and their total are read in full on a phone; only the first column may end in "…".
      const totals = page.getByTestId('ligne-totaux-module2');
      await containsText(totals, '116 000 FCFA');
      expect(await clipped(cells(page, 'module2', 'montant_total'))).toEqual([]);
      expect(await clipped(cells(page, 'module2', 'date_arrivee'))).toEqual([]);
      expect(await clipped(totals.locator('td'))).toEqual([]);
      await shot(page, mode, 'liste-sejours-exemples');
    }
    await page.context().close();
  });

  test('a telephone number is found whatever its spacing; a phone row names the guest and the room', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    const root = await mount(page, { module: 'module2' });
    const search = page.getByTestId('recherche-module2');
    for (const typed of ['065124830', '06 512', '06512 4830', '+242 06 512 48 30']) {
      await search.fill(typed);
      await count(rows(page, 'module2'), 1);
      await containsText(rows(page, 'module2').first(), 'SEJ-NRV-101');
    }
    await search.fill('');
    await count(rows(page, 'module2'), 3);
    if (mode.phone) {
      await hasText(rowOf(page, 'module2', 'SEJ-NRV-101').getByTestId('ligne-client-chambre'), 'CH-201 · M. Rodrigue Ngoma-Bitsindou');
      await hasText(rowOf(page, 'module2', 'SEJ-NRV-103').getByTestId('ligne-client-chambre'), 'CH-101 · Mme Clarisse Ebodé Nkoulou');
      // Both lines stay within the 48-pixel row.
      const heights = await rows(page, 'module2').evaluateAll((trs) => trs.map((tr) => Math.round(tr.getBoundingClientRect().height)));
      expect(heights).toEqual([48, 48, 48]);
    } else {
      await count(root.getByTestId('ligne-client-chambre'), 0);
    }
    await shot(page, mode, 'liste-sejours-client-chambre');
    await page.context().close();
  });

  test('search ignores case and accents; status filter; clearing filters', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    const room = { categorie: 'Chambre VIP', etage_zone: 'Annexe calme', equipements: 'Jacuzzi', quantite_stock: 2, tarif_passage: 20000, prix_unitaire: 60000, valeur_stock: 120000, date_maj: '30/11/2026', statut: 'Maintenance', observations: '' };
    await ws(page, 'upsertRecord', 'chambres_hotel', { ...room, numero_chambre: 'CH-301' }, 'proprietaire');
    await ws(page, 'upsertRecord', 'chambres_hotel', { ...room, numero_chambre: 'CH-302', categorie: 'Suite Junior', observations: 'Grande CHAMBRÉE familiale' }, 'proprietaire');
    const root = await mount(page, { module: 'module1' });
    const search = page.getByTestId('recherche-module1');
    await accessibleName(search, 'Rechercher dans Chambres et tarifs');
    const firstCol = () => cells(page, 'module1', 'numero_chambre').allTextContents();

    await search.fill('chambre');
    await expect.poll(async () => (await firstCol()).sort()).toEqual(['CH-301', 'CH-302']);
    await search.fill('reserve');
    await expect.poll(firstCol).toEqual([expect.stringContaining('CH-201')]);
    await shot(page, mode, 'recherche');

    await search.fill('');
    await page.getByTestId('filtre-module1').selectOption('Occupée');
    await expect.poll(firstCol).toEqual([expect.stringContaining('CH-102')]);
    await search.fill('zzz');
    await visible(root.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.'));
    await root.getByRole('button', { name: 'Effacer les filtres' }).click();
    await expect.poll(async () => (await firstCol()).length).toBe(6);
    expect(await search.inputValue()).toBe('');
    expect(await page.getByTestId('filtre-module1').inputValue()).toBe('TOUS');
    await page.context().close();
  });

  test('sorts numbers as numbers and dates in date order', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    await mount(page, { module: 'module1' });
    const header = page.locator('[data-testid="liste-module1"] thead').getByRole('button', { name: /^Tarif nuitée/ });
    await header.click();
    await hasText(header, mode.phone ? 'Tarif nuitée ▲' : 'Tarif nuitée [A-Z]');
    await expect.poll(() => cells(page, 'module1', 'prix_unitaire').allTextContents()).toEqual(['12 000 FCFA', '18 000 FCFA', '25 000 FCFA', '35 000 FCFA']);
    await header.click();
    await hasText(header, mode.phone ? 'Tarif nuitée ▼' : 'Tarif nuitée [Z-A]');
    await expect.poll(() => cells(page, 'module1', 'prix_unitaire').allTextContents()).toEqual(['35 000 FCFA', '25 000 FCFA', '18 000 FCFA', '12 000 FCFA']);

    await mount(page, { module: 'module2' });
    // Default sort of stays: arrival date, newest first; one click on the same column flips it.
    await expect.poll(() => cells(page, 'module2', 'date_arrivee').allTextContents()).toEqual(['29/11/2026', '28/11/2026', '27/11/2026']);
    await page.locator('[data-testid="liste-module2"] thead').getByRole('button', { name: mode.phone ? /^Date/ : /^Date entrée/ }).click();
    await expect.poll(() => cells(page, 'module2', 'date_arrivee').allTextContents()).toEqual(['27/11/2026', '28/11/2026', '29/11/2026']);
    await shot(page, mode, 'tri-dates');
    await page.context().close();
  });

  test('an operator may write but never delete; a reader only reads', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    let root = await mount(page, { module: 'module1', role: 'operateur' });
    await visible(page.getByTestId('ajouter-module1'));
    expect(await root.locator('.ws-count').textContent()).toBe('4 éléments (exemples)');
    await rowOf(page, 'module1', 'CH-101').getByRole('checkbox').check();
    await count(root.getByRole('button', { name: /^Supprimer/ }), 0);
    if (mode.phone) {
      await rowOf(page, 'module1', 'CH-101').getByTestId('btn-actions-ligne-module1').click();
      const menu = page.getByTestId('menu-actions-ligne-module1');
      await visible(menu.getByRole('button', { name: "Modifier l'enregistrement" }));
      await count(menu.getByRole('button', { name: 'Supprimer' }), 0);
      await page.getByTestId('btn-fermer-actions-ligne').click();
    } else {
      await count(page.getByTestId('modifier-ligne-module1'), 4);
    }
    await openSheet(page, mode, 'module1', 'CH-102');
    await visible(page.getByTestId('modifier-fiche-module1'));
    await count(page.getByTestId('supprimer-fiche-module1'), 0);

    root = await mount(page, { module: 'module1', role: 'lecteur' });
    expect(await root.locator('.ws-count').textContent()).toBe('4 éléments (exemples) · Lecture seule');
    await count(page.getByTestId('ajouter-module1'), 0);
    await count(page.getByTestId('modifier-ligne-module1'), 0);
    await rowOf(page, 'module1', 'CH-101').getByRole('checkbox').check();
    await count(root.getByRole('button', { name: /^Supprimer/ }), 0);
    await shot(page, mode, 'lecteur');
    if (mode.phone) {
      await rowOf(page, 'module1', 'CH-101').getByTestId('btn-actions-ligne-module1').click();
      const menu = page.getByTestId('menu-actions-ligne-module1');
      await hasText(menu.getByRole('button'), ['Retour', 'Fermer', 'Ouvrir la fiche détaillée', 'Consulter / PDF A4 interne', 'Imprimer A4']);
      await page.getByTestId('btn-retour-actions-ligne').click();
    }
    await openSheet(page, mode, 'module1', 'CH-102');
    await count(page.getByTestId('modifier-fiche-module1'), 0);
    await count(page.getByTestId('supprimer-fiche-module1'), 0);
    await visible(page.getByRole('button', { name: 'WhatsApp' }));
    await page.context().close();
  });

  test("choosing a room copies its nightly rate, or its passage rate for a short stay", async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    await mount(page, { module: 'module2' });
    await page.getByTestId('ajouter-module2').click();
    await visible(page.getByRole('heading', { name: 'Enregistrer — Fiche séjour / passage' }));
    await hasValue(page.getByTestId('champ-montant_total'), '0 FCFA');
    await page.getByTestId('champ-quantite').fill('2');
    await page.getByTestId('champ-numero_chambre').fill('CH-205');
    await hasValue(page.getByTestId('champ-prix_unitaire'), '35 000');
    await hasValue(page.getByTestId('champ-montant_total'), '70 000 FCFA');
    await shot(page, mode, 'formulaire-sejour');
    await page.getByTestId('champ-formule').selectOption('Passage 2h–3h');
    await hasValue(page.getByTestId('champ-prix_unitaire'), '15 000');
    await page.getByTestId('champ-numero_chambre').fill('CH-102');
    await hasValue(page.getByTestId('champ-prix_unitaire'), '5 000');
    await hasValue(page.getByTestId('champ-montant_total'), '10 000 FCFA');
    // The rate stays editable by hand.
    await page.getByTestId('champ-prix_unitaire').fill('4 000');
    await hasValue(page.getByTestId('champ-montant_total'), '8 000 FCFA');
    await page.context().close();
  });

  test('"Abandonner" drops the typed values; an autosave kept across a remount is announced and can be cleared; the shell hears dirty and clean', async () => {
    const page = await openHarness(mode);
    await mount(page, { module: 'module1' });
    await page.getByRole('button', { name: 'Créer le premier élément' }).click();
    await page.getByTestId('champ-numero_chambre').fill('CH-777');
    await page.getByTestId('champ-equipements').fill('Split et balcon');
    if (mode.phone) {
      await containsText(page.getByTestId('barre-contextuelle-module'), 'Nouveau · Chambre hôtel');
      await page.getByTestId('btn-fermer-vue-module').click();
    } else {
      await page.getByRole('button', { name: 'Annuler' }).click();
    }
    const guard = page.getByTestId('modal-protection-saisie');
    await containsText(guard, 'Vous avez commencé à renseigner ce formulaire.');
    await shot(page, mode, 'garde-saisie');
    await page.getByTestId('btn-continuer-saisie').click();
    await count(guard, 0);
    await hasValue(page.getByTestId('champ-numero_chambre'), 'CH-777');
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('btn-abandonner-saisie').click();
    await visible(page.getByTestId('ajouter-module1'));
    await page.getByTestId('ajouter-module1').click();
    await expect.poll(() => page.getByTestId('champ-numero_chambre').inputValue(), settle).toMatch(/^CHA-/);
    await hasValue(page.getByTestId('champ-equipements'), '');
    await hasValue(page.getByTestId('champ-categorie'), 'Standard ventilée');
    await count(page.getByTestId('brouillon-restaure'), 0);
    const dirty = await page.evaluate(() => (window as any).__ws.events.filter((e: any) => e.type === 'dirty').map((e: any) => e.args[0]));
    expect(dirty).toEqual([false, true, false]);

    // Typed, then the workspace goes away without the user leaving the form (a lock, a reload).
    await page.getByTestId('champ-numero_chambre').fill('CH-778');
    await mount(page, { module: 'module1' });
    await page.getByTestId('ajouter-module1').click();
    await hasValue(page.getByTestId('champ-numero_chambre'), 'CH-778');
    await containsText(page.getByTestId('brouillon-restaure'), 'Brouillon restauré');
    await shot(page, mode, 'brouillon-restaure');
    await page.getByTestId('btn-effacer-brouillon').click();
    await count(page.getByTestId('brouillon-restaure'), 0);
    await expect.poll(() => page.getByTestId('champ-numero_chambre').inputValue(), settle).toMatch(/^CHA-/);
    expect(await page.evaluate(() => localStorage.getItem('orvela-draft-module1-op'))).toBeNull();
    await page.context().close();
  });

  test('an edited example becomes a real record and survives erasing the examples', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    await mount(page, { module: 'module1' });
    const badge = mode.phone ? 'EX' : 'EXEMPLE';
    await hasText(rowOf(page, 'module1', 'CH-101').locator('.ws-badge-exemple'), badge);
    await openEdit(page, mode, 'module1', 'CH-101');
    await hasText(page.getByTestId('bouton-enregistrer'), 'Mettre à jour');
    await page.getByTestId('champ-equipements').fill('Split neuf, TV, Wi-Fi');
    await page.getByTestId('bouton-enregistrer').click();
    await containsText(message(page), 'Modifications enregistrées.');
    await count(rowOf(page, 'module1', 'CH-101').locator('.ws-badge-exemple'), 0);
    await hasText(rowOf(page, 'module1', 'CH-102').locator('.ws-badge-exemple'), badge);
    await shot(page, mode, 'exemple-modifie');
    await ws(page, 'eraseExamples', 'proprietaire');
    const root = await mount(page, { module: 'module1' });
    await expect.poll(() => cells(page, 'module1', 'numero_chambre').allTextContents()).toEqual(['CH-101']);
    expect(await root.locator('.ws-count').textContent()).toBe('1 élément');
    await page.context().close();
  });

  test('deleting three selected records: one message, one journal entry nb=3', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    const root = await mount(page, { module: 'module1' });
    for (const n of ['CH-101', 'CH-102', 'CH-205']) await rowOf(page, 'module1', n).getByRole('checkbox').check();
    const dialog = page.getByRole('dialog', { name: 'Confirmer la suppression' });
    // Escape cancels without deleting; the selection stays.
    await root.getByRole('button', { name: 'Supprimer (3)' }).click();
    await visible(dialog);
    await page.keyboard.press('Escape');
    await count(dialog, 0);
    await root.getByRole('button', { name: 'Supprimer (3)' }).click();
    await containsText(dialog, 'Voulez-vous supprimer définitivement 3 élément(s) sélectionné(s) ? Cette opération est enregistrée dans le journal d\'audit SHA-256.');
    await shot(page, mode, 'suppression');
    await page.getByTestId('confirmer-suppression').click();
    await containsText(message(page), '3 élément(s) supprimé(s) définitivement.');
    await expect.poll(() => cells(page, 'module1', 'numero_chambre').allTextContents()).toEqual([expect.stringContaining('CH-201')]);
    const journal = await ws<{ action: string; details: string; cible: string }[]>(page, 'readNewestJournal', 10);
    const deletions = journal.filter((e) => e.action === 'SUPPRESSION_GROUPEE');
    expect(deletions).toHaveLength(1);
    expect(deletions[0]).toMatchObject({ details: 'nb=3', cible: 'chambres_hotel' });
    await page.context().close();
  });

  test('the summary of the reservation without deposit goes to the messaging link', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    await mount(page, { module: 'module3', nomOrganisme: 'Hôtel Les Palmiers' });
    await openSheet(page, mode, 'module3', 'RES-NRV-203');
    const sheet = page.getByTestId('fiche-module3');
    await hasText(sheet.getByRole('heading'), 'Fiche Réservation hôtel — RES-NRV-203');
    await containsText(sheet, 'Version 1');
    await shot(page, mode, 'fiche-reservation');
    await sheet.getByRole('button', { name: 'WhatsApp' }).click();
    await containsText(message(page), 'WhatsApp ouvert avec le récapitulatif de la fiche.');
    const opened = await page.evaluate(() => (window as any).__opened as string[]);
    expect(opened).toHaveLength(1);
    const text = new URL(opened[0]).searchParams.get('text') ?? '';
    const lines = text.split('\n');
    expect(lines[0]).toBe('*Hôtel Les Palmiers — Réservation hôtel*');
    expect(lines).toContain('- Arrhes versées : 0 FCFA');
    expect(lines).toContain('- Reste à l\'arrivée : 18 000 FCFA');
    expect(lines.every((l, i) => i === 0 || l.startsWith('- '))).toBe(true);
    await page.context().close();
  });

  test('quick create asks for every required field, then selects the new room', async () => {
    const page = await openHarness(mode);
    await mount(page, { module: 'module2' });
    await page.getByRole('button', { name: 'Créer le premier élément' }).click();
    await page.getByRole('button', { name: 'Créer rapidement : Chambre hôtel' }).click();
    const dialog = page.getByRole('dialog', { name: 'Création rapide : Chambre hôtel' });
    await hasText(dialog.getByRole('heading'), 'Création rapide — Chambre hôtel');
    await visible(dialog.getByTestId('champ-prix_unitaire'));
    await count(dialog.getByTestId('champ-observations'), 0);
    await dialog.getByTestId('champ-numero_chambre').fill('CH-909');
    await dialog.getByRole('button', { name: 'Créer et sélectionner' }).click();
    await containsText(dialog, 'Le champ « Équipements clés » est obligatoire.');
    await dialog.getByTestId('champ-equipements').fill('Ventilateur');
    await dialog.getByTestId('champ-quantite_stock').fill('1');
    await dialog.getByTestId('champ-tarif_passage').fill('6000');
    await dialog.getByRole('button', { name: 'Créer et sélectionner' }).click();
    await containsText(dialog, 'Le champ « Tarif nuitée » est obligatoire.');
    await dialog.getByTestId('champ-prix_unitaire').fill('22000');
    await shot(page, mode, 'creation-rapide');
    await dialog.getByRole('button', { name: 'Créer et sélectionner' }).click();
    await count(dialog, 0);
    await containsText(message(page), 'Chambre hôtel « CH-909 » créé et sélectionné.');
    await hasValue(page.getByTestId('champ-numero_chambre'), 'CH-909');
    await hasValue(page.getByTestId('champ-prix_unitaire'), '22 000');
    const roomsNow = await ws<{ numero_chambre: string; valeur_stock: number }[]>(page, 'readTable', 'chambres_hotel');
    expect(roomsNow).toMatchObject([{ numero_chambre: 'CH-909', valeur_stock: 22000 }]);
    await page.context().close();
  });

  test('checks before saving show every message; a valid record is created', async () => {
    const page = await openHarness(mode);
    await mount(page, { module: 'module5' });
    await page.getByRole('button', { name: 'Créer le premier élément' }).click();
    await page.getByTestId('champ-montant_mvt').fill('-500');
    await hasValue(page.getByTestId('champ-montant_mvt'), '-500');
    await page.getByTestId('bouton-enregistrer').click();
    await visible(page.getByText('Le champ « Montant » ne peut pas être négatif.'));
    await visible(page.getByText('Le champ « Libellé opération » est obligatoire.'));
    await visible(page.getByText('Le champ « Réceptionniste » est obligatoire.'));
    await count(page.getByText('Le champ « N° chambre » est obligatoire.'), 0);
    await shot(page, mode, 'controles');
    // An amount holding letters is refused under its field, never read as its digits.
    await page.getByTestId('champ-montant_mvt').fill('15k');
    await page.getByTestId('champ-designation').fill('Petit-déjeuner');
    await page.getByTestId('champ-receptionniste').fill('Garde Jour');
    await page.getByTestId('bouton-enregistrer').click();
    await visible(page.getByText('« Montant » : montant illisible (« 15k »). Saisissez-le en chiffres, par exemple 15 000.'));
    await hasValue(page.getByTestId('champ-montant_mvt'), '15k');
    await shot(page, mode, 'montant-illisible');
    await page.getByTestId('champ-montant_mvt').fill('6500');
    await page.getByTestId('champ-designation').fill('Petit-déjeuner');
    await page.getByTestId('champ-receptionniste').fill('Garde Jour');
    await page.getByTestId('bouton-enregistrer').click();
    await containsText(message(page), 'Enregistrement créé avec succès.');
    await expect.poll(() => cells(page, 'module5', 'montant_mvt').allTextContents()).toEqual(['6 500 FCFA']);
    // The banner of that save goes when the next form opens.
    await page.getByTestId('ajouter-module5').click();
    await page.getByTestId('bouton-enregistrer').waitFor();
    await count(message(page), 0);
    await page.getByTestId('btn-retour-vue-module').click();
    const events: { type: string; args: unknown[] }[] = await page.evaluate(() => (window as any).__ws.events);
    expect(events.filter((e) => e.type === 'view').map((e) => e.args)).toEqual([
      ['liste', 'Extras, boissons et caisse réception'],
      ['formulaire', 'Nouveau — Opération réception'],
      ['liste', 'Extras, boissons et caisse réception'],
      ['formulaire', 'Nouveau — Opération réception'],
      ['liste', 'Extras, boissons et caisse réception'],
    ]);
    expect(events.filter((e) => e.type === 'data')).toHaveLength(1);
    await page.context().close();
  });

  test('the back event closes what is open, then leaves the view, then lets the shell go back', async () => {
    const page = await openHarness(mode);
    await ws(page, 'loadExamples', 'proprietaire');
    await mount(page, { module: 'module4' });
    const back = () => page.evaluate(() => (window as any).__back() as boolean);
    expect(await back()).toBe(false);
    await page.getByTestId('ajouter-module4').click();
    await page.getByTestId('champ-agent_etage').fill('Awa');
    expect(await back()).toBe(true);
    await visible(page.getByTestId('modal-protection-saisie'));
    expect(await back()).toBe(true);
    await count(page.getByTestId('modal-protection-saisie'), 0);
    await hasValue(page.getByTestId('champ-agent_etage'), 'Awa');
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('btn-abandonner-saisie').click();
    await openSheet(page, mode, 'module4', 'MNG-NRV-302');
    expect(await back()).toBe(true);
    await count(page.getByTestId('fiche-module4'), 0);
    expect(await back()).toBe(false);
    await page.context().close();
  });

  test('long lists draw a window of rows; selection, totals, sort and scroll stay right', async () => {
    const page = await openHarness(mode);
    await page.evaluate(() =>
      (window as any).__ws.bulkInsert('module5', 3000, (i: number) => ({
        reference_mvt: `CAI-${String(i).padStart(5, '0')}`,
        date_mvt: '15/11/2026',
        type_mouvement: i % 2 ? 'Entrée' : 'Sortie',
        numero_chambre: 'CH-101',
        designation: `Opération ${i}`,
        receptionniste: 'Garde',
        mode_paiement: 'Espèces',
        montant_mvt: 1000 + i,
        statut: 'Validé',
        observations: '',
      })),
    );
    const root = await mount(page, { module: 'module5' });
    expect(await root.locator('.ws-count').textContent()).toBe('3000 éléments');
    expect(await rows(page, 'module5').count()).toBeLessThan(120);
    // Odd rows are incoming: 1500 × 1000 + (1 + 3 + … + 2999).
    await hasText(card(page, 'Total entrées'), '3 750 000 FCFA');
    if (mode.phone) await containsText(page.getByTestId('ligne-totaux-module5'), 'Total (3000)');
    if (mode.phone) await containsText(page.getByTestId('ligne-totaux-module5'), '7 498 500 FCFA');
    if (mode.phone) expect(await clipped(page.getByTestId('ligne-totaux-module5').locator('td'))).toEqual([]);
    await page.locator('[data-testid="liste-module5"] thead').getByRole('checkbox', { name: 'Tout sélectionner' }).check();
    await visible(root.getByRole('button', { name: 'Supprimer (3000)' }));
    await page.locator('[data-testid="liste-module5"] thead').getByRole('checkbox', { name: 'Tout sélectionner' }).uncheck();
    await count(root.getByRole('button', { name: /^Supprimer/ }), 0);

    const amountHeader = page.locator('[data-testid="liste-module5"] thead').getByRole('button', { name: /^Montant/ });
    await amountHeader.click();
    await expect.poll(async () => (await cells(page, 'module5', 'montant_mvt').first().textContent())).toBe('1 000 FCFA');
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await expect.poll(async () => (await cells(page, 'module5', 'montant_mvt').last().textContent())).toBe('3 999 FCFA');

    await page.evaluate(() => window.scrollTo(0, 40000));
    await page.waitForTimeout(100);
    const y = await page.evaluate(() => window.scrollY);
    const someRow = rows(page, 'module5').filter({ hasText: 'CAI-' }).nth(20);
    const ref = (await someRow.locator('td[data-cle="reference_mvt"]').textContent())!;
    await openSheet(page, mode, 'module5', ref);
    await containsText(page.getByTestId('fiche-module5'), ref);
    await page.getByTestId('btn-retour-vue-module').click();
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(y);
    await count(rowOf(page, 'module5', ref), 1);
    await shot(page, mode, 'liste-longue');

    // The view memory brings search, sort and scroll back when the module is opened again.
    await page.getByTestId('recherche-module5').fill('opération 29');
    await expect.poll(() => root.locator('.ws-count').textContent()).toBe('111 éléments');
    await mount(page, { module: 'module5' });
    expect(await page.getByTestId('recherche-module5').inputValue()).toBe('opération 29');
    await hasText(amountHeader, mode.phone ? 'Montant ▲' : 'Montant [A-Z]');
    await page.context().close();
  });
});

test('training mode works on training records only, with its own draft', async () => {
  const mode = MODES[0];
  const page = await openHarness(mode);
  await ws(page, 'loadExamples', 'proprietaire');
  const root = await mount(page, { module: 'module1', training: true });
  await visible(root.getByText('Aucun élément enregistré dans Chambres et tarifs.'));
  await root.getByRole('button', { name: 'Créer le premier élément' }).click();
  await count(page.getByRole('button', { name: "S'entraîner sur ce formulaire" }), 0);
  await page.getByTestId('champ-numero_chambre').fill('CH-FORM');
  await page.getByTestId('champ-equipements').fill('Lit simple');
  await page.getByTestId('champ-quantite_stock').fill('1');
  await page.getByTestId('champ-tarif_passage').fill('4000');
  await page.getByTestId('champ-prix_unitaire').fill('9000');
  const drafts = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('orvela-draft-')));
  expect(drafts).toEqual(['orvela-draft-module1-form']);
  await page.getByTestId('bouton-enregistrer').click();
  await containsText(message(page), 'Enregistrement créé avec succès.');
  await hasText(root.locator('.ws-count'), '1 élément');
  const stored = await ws<{ numero_chambre: string; est_formation: boolean }[]>(page, 'readTable', 'chambres_hotel');
  expect(stored.filter((r) => r.est_formation).map((r) => r.numero_chambre)).toEqual(['CH-FORM']);
  const real = await mount(page, { module: 'module1' });
  await hasText(real.locator('.ws-count'), '4 éléments (exemples)');
  await page.getByTestId('ajouter-module1').click();
  await page.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
  const training = await page.evaluate(() => (window as any).__ws.events.filter((e: any) => e.type === 'training'));
  expect(training).toEqual([{ type: 'training', args: ['module1'] }]);
  await page.context().close();
});
