// Documents in the real desktop window under Xvfb: the PDF writer runs under the window's own
// content security policy (a blank form is written into the Documents folder), and "Imprimer"
// opens the system print dialog.
import { afterAll, expect, test } from 'vitest';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY } from './support/app';
import { SCREENSHOT_DIR } from './support/browser';
import { killWindows, startWindow } from './support/xvfb';

const hasXvfb = spawnSync('which', ['xvfb-run']).status === 0;
const home = mkdtempSync(join(tmpdir(), 'nrv-impression-'));
const documents = join(home, 'Documents', 'ORVELA Norvane');
const reportPath = join(documents, 'rapport-impression.json');

// Drives the application inside the window: set-up, examples, the rooms, "Fiche vierge", then the
// A4 preview and its "Imprimer". Reports through the bridge (the file saver of the host).
const PAGE_SCRIPT = String.raw`(async () => {
  const report = { violations: [] };
  document.addEventListener('securitypolicyviolation', (e) => report.violations.push(e.effectiveDirective + ' ' + e.blockedURI));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const find = async (test, what) => {
    const deadline = Date.now() + 30000;
    for (;;) {
      const el = test();
      if (el) return el;
      if (Date.now() > deadline) throw new Error('introuvable : ' + what);
      await sleep(100);
    }
  };
  const byId = (id) => find(() => document.querySelector('[data-testid="' + id + '"]'), id);
  const button = (text) => find(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text), text);
  const type = async (id, value) => {
    const input = await find(() => document.getElementById(id), id);
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const save = (name, text) => {
    const bytes = new TextEncoder().encode(text);
    let bin = ''; for (const b of bytes) bin += String.fromCharCode(b);
    return window.__ORVELA_HOST__.invoke('enregistrer_fichier_local', { dossierApp: 'ORVELA Norvane', nomFichier: name, contenuBase64: btoa(bin), ouvrirApres: false });
  };
  try {
    await type('acc-setup-pin', '246810');
    await type('acc-setup-pin-confirmation', '246810');
    (await button('Créer le compte et démarrer')).click();
    (await button('Charger des exemples (5 modules)')).click();
    await find(() => document.querySelector('[data-testid="compte-module1"]')?.textContent === '4', 'exemples');
    (await byId('acces-module1')).click();
    (await byId('fiche-vierge-module1')).click();
    const message = await byId('message-info-module');
    await find(() => /Fichier enregistré dans/.test(message.textContent) || /Échec/.test(message.textContent), 'message fiche vierge');
    report.ficheVierge = message.textContent;
    (await byId('apercu-module1')).click();
    await byId('visualiseur-a4-interne');
    (await byId('apercu-imprimer')).click();
    report.impression = 'demandée';
  } catch (e) {
    report.erreur = String(e);
  }
  await save('rapport-impression.json', JSON.stringify(report));
})();`;

afterAll(() => {
  killWindows();
  rmSync(home, { recursive: true, force: true });
});

/** The titles of the top-level windows on the window's X display. */
function windowTitles(pid: number): string[] {
  const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  const get = (name: string) => env.find((v) => v.startsWith(`${name}=`))?.slice(name.length + 1) ?? '';
  const tree = execFileSync('xwininfo', ['-root', '-children'], {
    encoding: 'utf8',
    env: { ...process.env, DISPLAY: get('DISPLAY'), XAUTHORITY: get('XAUTHORITY') },
  });
  return [...tree.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm)].map((m) => m[1]);
}

test.skipIf(!hasXvfb)('a blank form written under the window policy, and "Imprimer" opening the print dialog', async () => {
  const window = startWindow(BINARY, home, PAGE_SCRIPT);
  const deadline = Date.now() + 90_000;
  while (!existsSync(reportPath)) {
    if (window.child.exitCode !== null) throw new Error(`la fenêtre s'est fermée : ${window.output()}`);
    if (Date.now() > deadline) throw new Error(`aucun rapport de la page : ${window.output()}`);
    await new Promise((r) => setTimeout(r, 200));
  }
  const report = JSON.parse(readFileSync(reportPath, 'utf8')) as { ficheVierge?: string; impression?: string; erreur?: string; violations: string[] };
  expect(report.erreur).toBeUndefined();
  expect(report.violations).toEqual([]);
  const pdf = join(documents, 'fiche-vierge-module1-landscape.pdf');
  expect(report.ficheVierge).toContain(`Fichier enregistré dans : ${pdf}`);
  expect(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' })).toMatch(/Page size:\s+841.89 x 595.28/);

  const pid = Number(spawnSync('pgrep', ['-P', String(window.child.pid), '-f', BINARY], { encoding: 'utf8' }).stdout.trim());
  let titles: string[] = [];
  await expect
    .poll(() => (titles = windowTitles(pid)).some((t) => /^Imprimer$/.test(t)), { timeout: 20_000, interval: 500 })
    .toBe(true);
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  writeFileSync(join(SCREENSHOT_DIR, 'desktop-boite-impression.png'), window.frame().png());
  expect(titles).toContain('ORVELA Norvane');
  // The dialog is an ordinary window: ending the session still closes the application.
  expect(await window.close()).toBe(0);
}, 150_000);
