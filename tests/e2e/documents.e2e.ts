// Documents through the real application (binary in browser mode): CSV import of the rooms, the
// A4 preview with its pages, zoom modes and actions, PDFs written into the Documents folder and
// read back by poppler, the blank form in the list's orientation, the alignment editor's choices
// across a reload and into the PDF, and the print document printed to PDF by Chromium.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchBrowser, SCREENSHOT_DIR } from './support/browser';
import { startServe, type RunningApp } from './support/app';
import { buildPrintDocument } from '../../ui/documents/printDocument';
import { decodeCsvBytes } from '../../ui/documents/csvParse';
import { planCsvImport } from '../../ui/documents/csvPlan';
import { moduleById } from '../../ui/domain/catalogue';
import type { ModuleDefinition } from '../../ui/domain/types';
import { defaultStructure } from '../../ui/domain/identity';
import type { Orientation } from '../../ui/documents/orientation';

const PIN = '246810';
const OUT = join(process.cwd(), 'test-results', 'documents-e2e');
let app: RunningApp;
let browser: Browser;
let context: BrowserContext;
let page: Page;

const run = (cmd: string, ...args: string[]): string => execFileSync(cmd, args, { encoding: 'utf8' });
const pdfPages = (file: string) => Number(/Pages:\s+(\d+)/.exec(run('pdfinfo', file))?.[1]);
const pdfSize = (file: string) => /Page size:\s+([\d.]+ x [\d.]+)/.exec(run('pdfinfo', file))?.[1];
/** Width and height in points, rounded: Chromium's A4 is 594.96 × 841.92, ours 595.28 × 841.89. */
const roundedSize = (file: string) => pdfSize(file)?.split(' x ').map((x) => Math.round(Number(x)));
const docsFolder = () => join(app.home, 'Documents', 'ORVELA Norvane');
const savedFiles = () => (existsSync(docsFolder()) ? readdirSync(docsFolder()) : []);
const message = () => page.getByTestId('message-info-module').locator('span').first().textContent();
const preview = () => page.getByTestId('visualiseur-a4-interne');

/** Waits for a new file in the Documents folder and returns its path. */
async function newSavedFile(before: string[], pattern: RegExp): Promise<string> {
  let found: string | undefined;
  await expect.poll(() => (found = savedFiles().find((f) => !before.includes(f) && pattern.test(f))), { timeout: 30_000 }).toBeTruthy();
  return join(docsFolder(), found!);
}

/** 13 more rooms (17 with the examples), one with a note over two lines, quotes and a semicolon. */
function roomsCsv(): string {
  const lines = ['N° chambre;Catégorie chambre;Nombre de lits;Tarif nuitée;Disponibilité;Inventaire et notes'];
  for (let i = 1; i <= 13; i++) lines.push(`CH-3${String(i).padStart(2, '0')};Standard ventilée;1;${10000 + i * 1000};Libre & prête;RAS`);
  lines[1] = 'CH-301;Standard ventilée;2;"25 000";Libre & prête;"Ligne 1\r\nLigne 2 : ""télé"" ; clim"';
  return `\uFEFF${lines.join('\r\n')}`;
}

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  app = await startServe();
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await app.authorise(context);
  page = await context.newPage();
  await page.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  await page.goto(app.url);
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await page.getByTestId('compte-module1').filter({ hasText: '4' }).waitFor();
  await page.getByTestId('acces-module1').click();
  await page.getByTestId('liste-module1').waitFor();
});

afterAll(async () => {
  await context?.close().catch(() => undefined);
  await browser?.close().catch(() => undefined);
  await app?.stop();
});

describe('documents in the module workspace', () => {
  const loaded = () => page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name.split('/').pop() ?? ''));

  test('the PDF writer and its fonts are not loaded at start-up', async () => {
    const names = await loaded();
    expect(names.some((n) => /^index-.*\.js$/.test(n))).toBe(true);
    expect(names.filter((n) => /pdfmake|vfs_fonts/.test(n))).toEqual([]);
  });

  test('CSV import refused: a stray quote and a room number already used, named with their lines; nothing written', async () => {
    const file = join(OUT, 'chambres-refusees.csv');
    // Windows-1252, as a spreadsheet on Windows saves it: "é" is the single byte 0xE9.
    const text = 'N° chambre;Catégorie chambre;Tarif nuitée;Remarque\r\nCH-901;Standard ventilée;9 000,00 FCFA;x\r\nCH-902;"Standard ventilée;9 000;x\r\nCH-101;Standard ventilée;9 000;x\r\nCH-903;Standard ventilée;9 000;x';
    writeFileSync(file, Buffer.from([...text].map((c) => c.charCodeAt(0))));
    await page.getByTestId('csv-fichier-module1').setInputFiles(file);
    const dialog = page.getByTestId('apercu-import-csv');
    await dialog.waitFor();
    expect(await page.getByTestId('import-csv-resume').textContent()).toBe(
      '2 lignes prêtes, 2 refusées : ligne 3 : guillemet non refermé ; ligne 4 : Ce numéro de chambre existe déjà. (« CH-101 »)',
    );
    expect(await page.getByTestId('import-csv-ignorees').textContent()).toBe('Colonnes ignorées : « Remarque ».');
    expect(await page.getByTestId('import-csv-confirmer').count()).toBe(0);
    await dialog.screenshot({ path: join(SCREENSHOT_DIR, 'documents-import-apercu.png') });
    await page.getByTestId('import-csv-annuler').click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await page.getByTestId('module-module1').locator('.ws-count').textContent()).toBe('4 éléments (exemples)');
  });

  test('CSV import: preview, then one write; the quoted note kept whole', async () => {
    const file = join(OUT, 'chambres.csv');
    writeFileSync(file, roomsCsv());
    await page.getByTestId('csv-fichier-module1').setInputFiles(file);
    await expect.poll(() => page.getByTestId('import-csv-resume').textContent()).toBe('13 lignes prêtes, 0 refusée.');
    await page.getByTestId('import-csv-confirmer').click();
    await expect.poll(message).toBe('Import CSV terminé : 13 lignes lues, 13 écrites, 0 refusée.');
    await expect.poll(() => page.getByTestId('module-module1').locator('.ws-count').textContent()).toBe('17 éléments');
    await page.getByTestId('recherche-module1').fill('CH-301');
    await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir' }).first().click();
    const sheet = page.getByTestId('fiche-module1');
    await expect.poll(() => sheet.textContent()).toContain('Ligne 1\r\nLigne 2 : "télé" ; clim');
    await expect.poll(() => sheet.textContent()).toContain('25 000 FCFA');
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('recherche-module1').fill('');
  });

  test('CSV export: BOM, CRLF, 17 records, read back by Python’s csv module', async () => {
    const before = savedFiles();
    await page.getByTestId('csv-export-module1').click();
    const file = await newSavedFile(before, /^module1-\d\d-\d\d-\d{4}-\d\dh\d\dm\d\d(-\d+)?\.csv$/);
    await expect.poll(message).toMatch(/^17 ligne\(s\) CSV exportée\(s\)\. Fichier enregistré dans : .*module1-.*\.csv$/);
    const bytes = readFileSync(file);
    expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const rows = JSON.parse(
      execFileSync('/usr/bin/python3', ['-c', 'import csv,io,json,sys; print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.read(), newline=""), delimiter=";"))))'], {
        input: bytes.subarray(3).toString('utf8'),
        encoding: 'utf8',
      }),
    ) as string[][];
    expect(rows).toHaveLength(18);
    expect(rows.find((r) => r[0] === 'CH-301')?.[10]).toBe('Ligne 1\r\nLigne 2 : "télé" ; clim');
  });

  test('"Aperçu" of 17 rows: two pages, totals and signature only on the second; zoom modes', async () => {
    await page.getByTestId('apercu-module1').click();
    await preview().waitFor();
    await page.getByTestId('orientation-apercu-portrait').click();
    const sheet = page.getByTestId('apercu-feuille-a4');
    await expect.poll(() => sheet.getAttribute('data-orientation')).toBe('portrait');
    await expect.poll(() => page.getByTestId('doc-page-ind').textContent()).toBe('Page 1 / 2');
    expect(await sheet.locator('tbody tr').count()).toBe(16);
    expect(await page.getByTestId('apercu-ligne-totaux').count()).toBe(0);
    expect(await page.getByTestId('apercu-signature').count()).toBe(0);
    expect(await page.getByTestId('doc-page-prec').isDisabled()).toBe(true);
    // 1280 px window: the stage is wider than the sheet, the width fit is capped at 100 %.
    await expect.poll(() => page.getByTestId('doc-zoom-pct').textContent()).toBe('100 %');
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'documents-apercu-page1-1280x800.png') });
    await page.getByTestId('doc-page-suiv').click();
    await expect.poll(() => page.getByTestId('doc-page-ind').textContent()).toBe('Page 2 / 2');
    expect(await sheet.locator('tbody tr').count()).toBe(1);
    await expect.poll(() => page.getByTestId('apercu-ligne-totaux').textContent()).toContain('TOTAL (17)');
    expect(await page.getByTestId('apercu-signature').count()).toBe(1);
    expect(await sheet.locator('.a4-footer').textContent()).toContain('A4 Portrait · Page 2 / 2');
    expect(await page.getByTestId('doc-page-suiv').isDisabled()).toBe(true);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'documents-apercu-page2-1280x800.png') });

    await page.getByTestId('doc-zoom-plus').click();
    await expect.poll(() => page.getByTestId('doc-zoom-pct').textContent()).toBe('112 %');
    await page.setViewportSize({ width: 900, height: 700 });
    await page.waitForTimeout(200);
    expect(await page.getByTestId('doc-zoom-pct').textContent()).toBe('112 %');
    for (let i = 0; i < 12; i++) await page.getByTestId('doc-zoom-moins').click();
    await expect.poll(() => page.getByTestId('doc-zoom-pct').textContent()).toBe('20 %');
    await page.getByTestId('doc-zoom-page').click();
    await expect.poll(() => page.getByTestId('doc-zoom-pct').textContent()).not.toBe('20 %');
    await page.setViewportSize({ width: 420, height: 800 });
    await page.getByTestId('doc-zoom-fit').click();
    // Phone width: the box fills the window, the stage is 420 px, 400 / 794 of the sheet.
    await expect.poll(() => page.getByTestId('doc-zoom-pct').textContent()).toBe('50 %');
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'documents-apercu-420x800.png') });
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(() => page.getByTestId('doc-zoom-pct').textContent()).toBe('100 %');
  });

  test('"Enregistrer PDF" writes into the Documents folder and the status shows the path', async () => {
    const before = savedFiles();
    await page.getByTestId('apercu-telecharger-pdf').click();
    const file = await newSavedFile(before, /^module1-portrait-\d+\.pdf$/);
    await expect.poll(() => page.getByTestId('apercu-statut').textContent()).toContain(`Fichier enregistré dans : ${file} (Portrait (A4 vertical))`);
    expect(pdfSize(file)).toBe('595.28 x 841.89');
    expect(run('pdftotext', '-layout', file, '-')).toContain('TOTAL (17)');
    // Loaded on first use, as chunks of their own.
    expect((await loaded()).filter((n) => /^(pdfmake|vfs_fonts)-.*\.js$/.test(n))).toHaveLength(2);
    writeFileSync(join(OUT, 'etat-avant-alignement.pdf'), readFileSync(file));
  });

  test('"Imprimer" fills a hidden frame with the print document', async () => {
    await page.getByTestId('apercu-imprimer').click();
    await expect.poll(message).toBe("Aperçu d'impression A4 envoyé vers l'imprimante. (Portrait (A4 vertical))");
    const frame = page.getByTestId('cadre-impression');
    await expect.poll(() => frame.count()).toBe(1);
    const html = await frame.evaluate((f) => (f as HTMLIFrameElement).contentDocument?.documentElement.outerHTML ?? '');
    expect(html).toContain('<h1>État — Chambres et tarifs</h1>');
    expect(html).toContain('size:A4 portrait;margin:12mm;');
    await expect.poll(() => frame.count(), { timeout: 8000 }).toBe(0);
  });

  test('Escape and the back key close the preview', async () => {
    await page.keyboard.press('Escape');
    await expect.poll(() => preview().count()).toBe(0);
    await page.getByTestId('module-module1').waitFor();
    await page.getByTestId('apercu-module1').click();
    await preview().waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event('orvela-back')));
    await expect.poll(() => preview().count()).toBe(0);
    await page.getByTestId('module-module1').waitFor();
  });

  test('"Fiche vierge" after changing the list orientation uses it (the vierge preference stays landscape)', async () => {
    expect(await page.getByTestId('orientation-liste-portrait').getAttribute('aria-checked')).toBe('true');
    const before = savedFiles();
    await page.getByTestId('fiche-vierge-module1').click();
    const file = await newSavedFile(before, /^fiche-vierge-module1-portrait\.pdf$/);
    expect(pdfSize(file)).toBe('595.28 x 841.89');
    await expect.poll(message).toContain('(Portrait (A4 vertical))');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('orvela-doc-orientation-v1') ?? '{}'))).toMatchObject({ liste: 'portrait', vierge: 'landscape' });
  });

  test('alignment editor: a column set to the right survives a reload and reaches the PDF', async () => {
    await page.getByTestId('alignement-cellules-module1').click();
    await page.getByTestId('barre-alignement-cellules').waitFor();
    expect(await page.getByTestId('align-cible-label').textContent()).toBe('Ligne 1 · N° chambre');
    await page.getByTestId('liste-module1').locator('th[data-col-key="categorie"] button').click();
    expect(await page.getByTestId('align-cible-label').textContent()).toBe('En-tête · Catégorie chambre');
    expect(await page.getByTestId('align-portee-colonne').getAttribute('aria-pressed')).toBe('true');
    await page.getByTestId('align-h-right').click();
    await expect.poll(() => page.getByTestId('alignement-cellules-module1').textContent()).toBe('Alignement (1)');
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'documents-alignement-1280x800.png') });

    await page.reload();
    await page.getByLabel('Code PIN (6 chiffres) *').or(page.getByTestId('ecran-accueil')).first().waitFor();
    if (await page.getByLabel('Code PIN (6 chiffres) *').isVisible()) {
      await page.getByLabel('Code PIN (6 chiffres) *').fill(PIN);
      await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
    }
    await page.getByTestId('acces-module1').click();
    const cells = page.getByTestId('liste-module1').locator('td[data-cle="categorie"]');
    await cells.first().waitFor();
    expect(await cells.first().getAttribute('data-align-h')).toBe('right');
    expect(await page.getByTestId('alignement-cellules-module1').textContent()).toBe('Alignement (1)');

    const before = savedFiles();
    await page.getByTestId('apercu-module1').click();
    await page.getByTestId('apercu-telecharger-pdf').click();
    const file = await newSavedFile(before, /^module1-portrait-\d+\.pdf$/);
    const xOf = (pdf: string) => Number(/xMin="([\d.]+)"[^>]*>Climatisée</.exec(run('pdftotext', '-bbox', '-f', '1', '-l', '1', pdf, '-'))?.[1]);
    expect(xOf(file)).toBeGreaterThan(xOf(join(OUT, 'etat-avant-alignement.pdf')) + 5);
    await page.keyboard.press('Escape');
  });

  test('record view: orientation switch, print and PDF export of the sheet', async () => {
    await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('orientation-fiche-landscape').click();
    const before = savedFiles();
    await page.getByTestId('pdf-module1').click();
    const file = await newSavedFile(before, /^module1-landscape-\d+\.pdf$/);
    expect(pdfSize(file)).toBe('841.89 x 595.28');
    expect(run('pdftotext', file, '-')).toContain('CHAMBRE HÔTEL');
    await expect.poll(message).toContain('(Paysage (A4 horizontal))');
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'documents-fiche-1280x800.png') });
    await page.getByTestId('btn-retour-vue-module').click();
  });
});

describe('the print document printed by Chromium', () => {
  const rows = Array.from({ length: 40 }, (_, i) => [`CH-${100 + i}`, 'Standard ventilée', `${10 + i} 000 FCFA`]);
  test.each([
    ['portrait', [595, 842], 12],
    ['landscape', [842, 595], 10],
  ] as const)('%s: A4 page %o, %i mm margins, header row and numbered footer on every page', async (o: Orientation, size, marginMm) => {
    const html = buildPrintDocument({ titre: 'État <40> & fin', dateDocument: '13/12/2026', structure: defaultStructure(), entetes: ['N° chambre', 'Catégorie', 'Tarif'], lignes: rows, ligneTotaux: ['TOTAL (40)', '', '1 000 FCFA'], alignements: ['center', 'left', 'right'], signable: true, orientation: o });
    const p = await context.newPage();
    await p.setContent(html);
    expect(await p.title()).toBe('État <40> & fin');
    const file = join(OUT, `impression-${o}.pdf`);
    writeFileSync(file, await p.pdf({ preferCSSPageSize: true, printBackground: true }));
    await p.close();
    expect(roundedSize(file)).toEqual(size);
    const pages = pdfPages(file);
    expect(pages).toBeGreaterThan(1);
    for (let i = 1; i <= pages; i++) {
      const page = run('pdftotext', '-f', String(i), '-l', String(i), file, '-');
      expect(page).toContain('N° chambre');
      expect(page).toContain(`A4 ${o === 'portrait' ? 'Portrait' : 'Paysage'} · Page ${i} / ${pages}`);
      expect(page).toContain('Mon Entreprise');
    }
    // The first text of the page starts at the page margin (1 mm = 72 / 25.4 pt).
    const xMin = Math.min(...[...run('pdftotext', '-bbox', '-f', '1', '-l', '1', file, '-').matchAll(/xMin="([\d.]+)"/g)].map((m) => Number(m[1])));
    expect(xMin).toBeGreaterThanOrEqual((marginMm * 72) / 25.4 - 1);
    expect(xMin).toBeLessThan((marginMm * 72) / 25.4 + 4);
    execFileSync('pdftoppm', ['-r', '40', '-png', '-f', '2', '-l', '2', '-singlefile', file, join(OUT, `impression-${o}-page2`)]);
  });
});

describe('print documents printed by Chromium: long words, amounts, training', () => {
  const LONG = 'MP240612.1532.A12345'.repeat(4);
  // The list columns of the cash desk: six in portrait, nine in landscape.
  const keep = (o: Orientation, row: string[]) => (o === 'portrait' ? [...row.slice(0, 5), row[8]] : row);
  const wide = (o: Orientation, over: Partial<Parameters<typeof buildPrintDocument>[0]> = {}) =>
    buildPrintDocument({
      titre: 'État — Caisse',
      dateDocument: '13/12/2026',
      structure: { ...defaultStructure(), niveaux: ['Hôtel du Fleuve', 'Annexe du port'] },
      entetes: keep(o, ['Réf. caisse', 'Date garde', 'Type mouvement', 'N° chambre', 'Libellé opération', 'Réceptionniste', 'Mode paiement', 'Statut', 'Montant']),
      lignes: Array.from({ length: 30 }, (_, i) => keep(o, [`CAI-2026-${i}`, '28/11/2026', 'Entrée', 'CH-201', `Paiement ${LONG}${i}`, 'Garde Nuit — Ghislain', 'MTN Mobile Money', 'Validé', `1 25${i % 10} 000 FCFA`])),
      ligneTotaux: keep(o, ['TOTAL (30)', '', '', '', '', '', '', '', '37 635 000 FCFA']),
      montants: keep(o, ['', '', '', '', '', '', '', '', 'x']).map(Boolean),
      alignements: keep(o, ['center', 'center', 'left', 'center', 'left', 'left', 'left', 'center', 'right']) as ('left' | 'center' | 'right')[],
      signable: true,
      orientation: o,
      ...over,
    });

  async function printed(name: string, html: string): Promise<string> {
    const p = await context.newPage();
    await p.setContent(html);
    const file = join(OUT, `${name}.pdf`);
    writeFileSync(file, await p.pdf({ preferCSSPageSize: true, printBackground: true }));
    await p.close();
    return file;
  }

  test.each(['portrait', 'landscape'] as const)('%s: the long word wraps, amounts and the total stay whole inside the page', async (o) => {
    const file = await printed(`impression-mot-long-${o}`, wide(o));
    const text = run('pdftotext', '-layout', file, '-').replace(/\u00A0/g, ' ');
    for (let i = 0; i < 10; i++) expect(text).toContain(`1 25${i} 000 FCFA`);
    expect(text).toMatch(/TOTAL \(30\)\s+37 635 000 FCFA/);
    expect(text).toContain('28/11/2026');
    expect(text.split('\n').some((l) => l.includes(LONG))).toBe(false);
    expect(text).toContain('Annexe du port');
    const [width] = roundedSize(file) ?? [0];
    const xMax = Math.max(...[...run('pdftotext', '-bbox', file, '-').matchAll(/xMax="([\d.]+)"/g)].map((m) => Number(m[1])));
    expect(xMax).toBeLessThanOrEqual(width - ((o === 'portrait' ? 12 : 10) * 72) / 25.4 + 1);
    execFileSync('pdftoppm', ['-r', '40', '-png', '-f', '1', '-l', '1', '-singlefile', file, join(OUT, `impression-mot-long-${o}`)]);
  });

  test('a training document: marked on every printed page, never signed', async () => {
    const file = await printed('impression-formation', wide('portrait', { filigrane: 'FORMATION — DONNÉES FICTIVES' }));
    const pages = pdfPages(file);
    expect(pages).toBeGreaterThan(1);
    for (let i = 1; i <= pages; i++) expect(run('pdftotext', '-f', String(i), '-l', String(i), file, '-')).toContain('FORMATION — DONNÉES FICTIVES');
    expect(run('pdftotext', file, '-')).not.toContain('Signature et cachet');
  });
});

// The exported CSV in a real spreadsheet: LibreOffice Calc (headless, French locale, as at the
// hotel) opens it with formulas evaluated, as a double click would, and saves it back as CSV; the
// application's import then reads the original texts again.
const hasCalc = spawnSync('which', ['soffice']).status === 0;
if (!hasCalc) console.warn('documents.e2e : soffice absent (paquet libreoffice-calc-nogui, installé par scripts/setup) : aller-retour dans Calc non vérifié.');

describe.skipIf(!hasCalc)('the CSV export through LibreOffice Calc and back', () => {
  const TEXTS: Array<[string, string]> = [
    ['CH-951', '=HYPERLINK("http://exemple.test";"ouvrir")'],
    ['CH-952', '=1+1'],
    ['CH-953', '+242 06 641 90 27'],
    ['CH-954', '-'],
    ['CH-955', '@SOMME(A1:A9)'],
  ];
  const calcDir = join(OUT, 'calc');
  const INFILTER = '--infilter=CSV:59,34,76,1,,1036,false,true,false,false,false,-1,true';
  const profile = join(calcDir, 'profil');
  const FRENCH = `<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>fr-FR</value></prop></item>
</oor:items>
`;
  const soffice = (to: string, outdir: string, file: string) =>
    execFileSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', INFILTER, '--convert-to', to, '--outdir', outdir, file], {
      encoding: 'utf8',
      timeout: 180_000,
      stdio: 'pipe',
    });

  test('formula-like notes shown as text, never run; saved back and imported again, the same texts', async () => {
    mkdirSync(join(calcDir, 'retour'), { recursive: true });
    // A new profile starts in French (dates saved back day first); one kept from a run stays so.
    mkdirSync(join(profile, 'user'), { recursive: true });
    if (!existsSync(join(profile, 'user', 'registrymodifications.xcu'))) writeFileSync(join(profile, 'user', 'registrymodifications.xcu'), FRENCH);
    const source = join(OUT, 'chambres-formules.csv');
    const quote = (t: string) => `"${t.replace(/"/g, '""')}"`;
    writeFileSync(source, ['N° chambre;Catégorie chambre;Tarif nuitée;Inventaire et notes', ...TEXTS.map(([n, t]) => `${n};Standard ventilée;10 000;${quote(t)}`)].join('\r\n'));
    await page.getByTestId('csv-fichier-module1').setInputFiles(source);
    await expect.poll(() => page.getByTestId('import-csv-resume').textContent()).toBe(`${TEXTS.length} lignes prêtes, 0 refusée.`);
    await page.getByTestId('import-csv-confirmer').click();
    await expect.poll(message).toMatch(/^Import CSV terminé/);

    const before = savedFiles();
    await page.getByTestId('csv-export-module1').click();
    const exported = await newSavedFile(before, /^module1-.*\.csv$/);
    const copy = join(calcDir, 'export.csv');
    writeFileSync(copy, readFileSync(exported));

    // What Calc shows: each note a text cell, no formula (the first column is the room number).
    soffice('fods', calcDir, copy);
    const fods = readFileSync(join(calcDir, 'export.fods'), 'utf8');
    for (const [room] of TEXTS) {
      const row = fods.split('<table:table-row').find((r) => r.includes(`>${room}<`));
      expect(row, room).toBeDefined();
      expect(row!.includes('table:formula='), room).toBe(false);
      expect(row!.includes('office:value-type="float" office:value="2"'), room).toBe(false);
    }

    // Saved back by Calc as CSV (semicolons, quotes, UTF-8), then read by the application's import.
    soffice('csv:Text - txt - csv (StarCalc):59,34,76,1', join(calcDir, 'retour'), copy);
    const back = readFileSync(join(calcDir, 'retour', 'export.csv'));
    const rooms = moduleById('module1') as ModuleDefinition;
    const { text, encoding } = decodeCsvBytes(new Uint8Array(back));
    const planned = planCsvImport(rooms, text, [], new Date(), encoding);
    if (!planned.ok) throw new Error(planned.message);
    const notes = Object.fromEntries(planned.plan.pretes.map((l) => [l.values.numero_chambre, l.values.observations]));
    expect(TEXTS.map(([room]) => [room, notes[room]])).toEqual(TEXTS);
  }, 400_000);
});
