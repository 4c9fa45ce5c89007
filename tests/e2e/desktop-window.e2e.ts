// The real desktop window under Xvfb: the embedded UI loads on the app's own origin, the bridge
// answers, the window stays on that origin, and what the page stores survives a restart.
import { afterAll, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY } from './support/app';
import { SCREENSHOT_DIR } from './support/browser';
import { killWindows, startWindow, type Frame } from './support/xvfb';

const hasXvfb = spawnSync('which', ['xvfb-run']).status === 0;
const home = mkdtempSync(join(tmpdir(), 'nrv-fenetre-'));
const documents = join(home, 'Documents', 'ORVELA Norvane');
const reportPath = join(documents, 'rapport-fenetre.json');

// Runs inside the window's page once the document has loaded. It reports through the bridge
// itself: the report file only exists if a bridge round trip succeeded.
const PAGE_SCRIPT = String.raw`(async () => {
  const host = window.__ORVELA_HOST__;
  const report = { origine: location.origin, contexteSur: window.isSecureContext, subtle: !!(crypto && crypto.subtle) };
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline && !document.querySelector('[data-testid]') && !(document.body && document.body.innerText.trim())) {
    await new Promise((r) => setTimeout(r, 50));
  }
  report.interfaceChargee = !!document.querySelector('[data-testid]') || !!(document.body && document.body.innerText.trim());
  report.bridgeFige = Object.isFrozen(host);
  try { await host.invoke('commande_absente', {}); report.inconnue = 'accepté'; } catch (e) { report.inconnue = e; }
  try { report.sansResultat = await host.invoke('ouvrir_url_externe', { url: 'http://wa.me/1' }); } catch (e) { report.refus = e; }
  report.cheminPing = await host.invoke('enregistrer_fichier_local', {
    dossierApp: 'ORVELA Norvane', nomFichier: 'ping.txt', contenuBase64: 'cGluZw==', ouvrirApres: false });
  // Leaving the embedded origin must be refused: navigation and new windows.
  report.popup = window.open('http://127.0.0.1:9/', '_blank') === null;
  const before = location.href;
  const a = document.createElement('a'); a.href = 'http://127.0.0.1:9/'; document.body.appendChild(a); a.click(); a.remove();
  await new Promise((r) => setTimeout(r, 400));
  report.resteSurLApp = location.href === before;
  // The security policy arrives with the page: a loopback image is outside img-src.
  const violation = new Promise((resolve) => {
    document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true });
    setTimeout(() => resolve('aucune'), 1500);
  });
  const img = new Image(); img.src = 'http://127.0.0.1:9/logo.png'; document.body.appendChild(img);
  report.politique = await violation;
  // Storage of the previous run, then this run's.
  sessionStorage.setItem('orvela-test-session', 'oui');
  report.session = sessionStorage.getItem('orvela-test-session');
  report.localPrecedent = localStorage.getItem('orvela-test-fenetre');
  localStorage.setItem('orvela-test-fenetre', 'run-' + Date.now());
  report.localEcrit = localStorage.getItem('orvela-test-fenetre');
  const db = await new Promise((resolve, reject) => {
    const open = indexedDB.open('nrv-test-fenetre', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kv');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  const store = (mode) => db.transaction('kv', mode).objectStore('kv');
  report.idbPrecedent = await new Promise((resolve) => { const g = store('readonly').get('runs'); g.onsuccess = () => resolve(g.result ?? 0); });
  await new Promise((resolve, reject) => {
    const tx = db.transaction('kv', 'readwrite');
    tx.objectStore('kv').put(report.idbPrecedent + 1, 'runs');
    tx.oncomplete = resolve; tx.onerror = () => reject(tx.error);
  });
  const bytes = new TextEncoder().encode(JSON.stringify(report));
  let bin = ''; for (const b of bytes) bin += String.fromCharCode(b);
  await host.invoke('enregistrer_fichier_local', {
    dossierApp: 'ORVELA Norvane', nomFichier: 'rapport-fenetre.json', contenuBase64: btoa(bin), ouvrirApres: false });
})().catch((e) => { document.title = 'échec : ' + e; });`;

interface WindowReport {
  origine: string;
  contexteSur: boolean;
  subtle: boolean;
  interfaceChargee: boolean;
  bridgeFige: boolean;
  inconnue: unknown;
  sansResultat?: unknown;
  refus?: unknown;
  cheminPing: string;
  popup: boolean;
  resteSurLApp: boolean;
  politique: string;
  session: string | null;
  localPrecedent: string | null;
  localEcrit: string;
  idbPrecedent: number;
}

afterAll(() => {
  killWindows();
  rmSync(home, { recursive: true, force: true });
});

/** One run of the window: waits for the page's report, then closes it like a session end would. */
async function runWindowOnce(): Promise<{ report: WindowReport; frame: Frame }> {
  rmSync(reportPath, { force: true });
  const window = startWindow(BINARY, home, PAGE_SCRIPT);
  const { child, output } = window;
  const deadline = Date.now() + 60_000;
  while (!existsSync(reportPath)) {
    if (child.exitCode !== null) throw new Error(`la fenêtre s'est fermée : ${output()}`);
    if (Date.now() > deadline) throw new Error(`aucun rapport de la page : ${output()}`);
    await new Promise((r) => setTimeout(r, 200));
  }
  await new Promise((r) => setTimeout(r, 200));
  const report = JSON.parse(readFileSync(reportPath, 'utf8')) as WindowReport;
  const frame = window.frame();
  expect(await window.close()).toBe(0);
  return { report, frame };
}

test.skipIf(!hasXvfb)('the window shows the embedded UI, answers the bridge and keeps its storage across runs', async () => {
  const { report: first, frame } = await runWindowOnce();
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  writeFileSync(join(SCREENSHOT_DIR, 'desktop-window.png'), frame.png());
  // Without a window manager the window sits at the origin of the 1280×900 screen: its
  // 1200×800 content is painted, the rest of the screen stays black.
  const black = (p: number[]) => p.every((c) => c === 0);
  expect(frame.width).toBe(1280);
  expect(black(frame.rgb(600, 400))).toBe(false);
  expect(black(frame.rgb(1199, 799))).toBe(false);
  expect(black(frame.rgb(1200, 10))).toBe(true);
  expect(black(frame.rgb(10, 800))).toBe(true);
  expect(first.origine).toBe('orvela://app');
  expect(first.contexteSur).toBe(true);
  expect(first.subtle).toBe(true);
  expect(first.interfaceChargee).toBe(true);
  expect(first.bridgeFige).toBe(true);
  expect(first.inconnue).toBe('Commande hôte inconnue : commande_absente');
  expect(String(first.refus)).toContain('refusé');
  expect(first.cheminPing).toBe(join(documents, 'ping.txt'));
  expect(readFileSync(join(documents, 'ping.txt'), 'utf8')).toBe('ping');
  expect(first.popup).toBe(true);
  expect(first.resteSurLApp).toBe(true);
  expect(first.politique).toBe('img-src');
  expect(first.session).toBe('oui');
  expect(first.localPrecedent).toBeNull();
  expect(first.idbPrecedent).toBe(0);

  const { report: second } = await runWindowOnce();
  expect(second.localPrecedent).toBe(first.localEcrit);
  expect(second.idbPrecedent).toBe(1);
  // The web view keeps its data under the local application-data folder.
  expect(existsSync(join(home, '.local', 'share', 'ORVELA', 'com.orvela.norvane', 'webview', 'data'))).toBe(true);
});
