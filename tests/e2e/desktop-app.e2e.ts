// The application itself in the real desktop window under Xvfb: a fresh installation shows the
// set-up wizard; finishing it on its first step, no hotel name given, lands on the dashboard.
import { afterAll, expect, test } from 'vitest';
import { spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY } from './support/app';
import { SCREENSHOT_DIR } from './support/browser';
import { killWindows, startWindow } from './support/xvfb';

const hasXvfb = spawnSync('which', ['xvfb-run']).status === 0;
const home = mkdtempSync(join(tmpdir(), 'nrv-fenetre-app-'));
const documents = join(home, 'Documents', 'ORVELA Norvane');

// Drives the real UI from inside the window's page, as a user would, and reports each step
// through the bridge; the test reads the X framebuffer when a step's report appears.
const PAGE_SCRIPT = String.raw`(async () => {
  const host = window.__ORVELA_HOST__;
  const wait = async (find, ms = 20000) => {
    const end = Date.now() + ms;
    for (;;) {
      const el = find();
      if (el) return el;
      if (Date.now() > end) throw new Error('délai dépassé');
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const report = (name, data) => {
    const bytes = new TextEncoder().encode(JSON.stringify(data));
    let bin = ''; for (const b of bytes) bin += String.fromCharCode(b);
    return host.invoke('enregistrer_fichier_local', { dossierApp: 'ORVELA Norvane', nomFichier: name, contenuBase64: btoa(bin), ouvrirApres: false });
  };
  try {
    await wait(() => document.getElementById('acc-setup-pin'));
    await new Promise((r) => setTimeout(r, 300));
    await report('etape-assistant.json', { identifiant: document.getElementById('acc-setup-identifiant').value });
    await new Promise((r) => setTimeout(r, 1500));
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    // Looked up again: the wizard may have been rendered anew since it first appeared.
    for (const id of ['acc-setup-pin', 'acc-setup-pin-confirmation']) {
      const field = document.getElementById(id);
      setter.call(field, '482916');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }
    await new Promise((r) => setTimeout(r, 200));
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Créer le compte et démarrer');
    button.click();
    const title = await wait(() => document.querySelector('[data-testid="titre-tableau-de-bord"]'), 60000);
    await new Promise((r) => setTimeout(r, 500));
    await report('etape-accueil.json', { titre: title.textContent.trim() });
  } catch (e) {
    await report('etape-echec.json', { erreur: String(e), texte: document.body.innerText.slice(0, 600) });
  }
})();`;

afterAll(() => {
  killWindows();
  rmSync(home, { recursive: true, force: true });
});

async function waitForFile(path: string, child: ChildProcess, output: () => string): Promise<unknown> {
  const failure = join(documents, 'etape-echec.json');
  const deadline = Date.now() + 90_000;
  while (!existsSync(path)) {
    if (existsSync(failure)) throw new Error(readFileSync(failure, 'utf8'));
    if (child.exitCode !== null) throw new Error(`la fenêtre s'est fermée : ${output()}`);
    if (Date.now() > deadline) throw new Error(`étape non atteinte (${path}) : ${output()}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  await new Promise((r) => setTimeout(r, 100));
  return JSON.parse(readFileSync(path, 'utf8'));
}

test.skipIf(!hasXvfb)('the real window: set-up wizard, then the dashboard after finishing it', async () => {
  const window = startWindow(BINARY, home, PAGE_SCRIPT, '1200x800');
  const { child, frame } = window;
  const output = window.output;
  mkdirSync(SCREENSHOT_DIR, { recursive: true });

  const wizard = (await waitForFile(join(documents, 'etape-assistant.json'), child, output)) as { identifiant: string };
  expect(wizard.identifiant).toBe('proprietaire');
  const wizardFrame = frame();
  writeFileSync(join(SCREENSHOT_DIR, 'desktop-assistant-1200x800.png'), wizardFrame.png());

  const dashboard = (await waitForFile(join(documents, 'etape-accueil.json'), child, output)) as { titre: string };
  expect(dashboard.titre).toBe('Tableau de bord');
  const dashboardFrame = frame();
  writeFileSync(join(SCREENSHOT_DIR, 'desktop-accueil-1200x800.png'), dashboardFrame.png());
  // The two pictures differ: the window really repainted the dashboard.
  const differs = [
    [600, 150],
    [100, 300],
    [900, 400],
  ].some(([x, y]) => wizardFrame.rgb(x, y).join() !== dashboardFrame.rgb(x, y).join());
  expect(differs).toBe(true);

  expect(await window.close()).toBe(0);
});
