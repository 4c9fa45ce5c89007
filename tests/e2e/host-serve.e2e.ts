// Browser mode (norvane --serve) in Chromium: the one-time launch address and its cookie, the host
// bridge over HTTP, its refusals, and the browser's storage and access surviving a restart of the
// binary on the same port.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { launchBrowser, launchProfile, SCREENSHOT_DIR } from './support/browser';
import { BINARY, startServe, type RunningApp } from './support/app';

interface RawReply {
  status: number;
  body: string;
}

// node:http rather than fetch: the test must choose the Host and Origin headers itself.
function post(port: number, path: string, body: string, headers: Record<string, string>): Promise<RawReply> {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port, path, method: 'POST', headers: { 'Content-Type': 'application/json', ...headers } },
      (res) => {
        let data = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (data += d));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body: data }));
      },
    );
    req.on('error', reject);
    req.setTimeout(5000, () => req.destroy(new Error('délai dépassé')));
    req.end(body);
  });
}

async function pageToken(page: Page): Promise<string> {
  return page.evaluate(() => document.querySelector('meta[name="orvela-host-token"]')?.getAttribute('content') ?? '');
}

let app: RunningApp;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  // The launch code is left for the browser to spend, as a person would.
  app = await startServe({ exchange: false });
  ({ context, page } = await launchProfile());
});
afterAll(async () => {
  await context?.close();
  await app?.stop();
});

const NOTICE = "utilisez l'adresse complète affichée au lancement";

test('the printed address opens the application once; the bare address only says to use it', async () => {
  expect(app.launchUrl).toMatch(new RegExp(`^http://127\\.0\\.0\\.1:${app.port}/\\?lancement=[0-9a-f]{32}$`));
  // Printed alone on its line of standard output.
  expect(app.output().split('\n')).toContain(app.launchUrl);

  const bare = await page.goto(app.url);
  expect(bare?.status()).toBe(403);
  expect(await page.textContent('body')).toContain(NOTICE);
  expect(await pageToken(page)).toBe('');
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'host-serve-adresse-imprimee.png') });

  const launched = await page.goto(app.launchUrl);
  expect(launched?.status()).toBe(200);
  expect(await pageToken(page)).toMatch(/^[0-9a-f]{64}$/);
  const headers = launched!.headers();
  expect(headers['x-content-type-options']).toBe('nosniff');
  expect(headers['content-security-policy']).toContain("frame-ancestors 'none'");
  expect(headers['content-security-policy']).not.toContain('unsafe-eval');
  const [cookie] = await context.cookies(app.url);
  expect(cookie).toMatchObject({ name: `orvela_hote_${app.port}`, httpOnly: true, sameSite: 'Strict' });
  expect(await page.evaluate(() => document.cookie)).not.toContain('orvela_hote');
  // A bookmark of the bare address now works in this browser.
  await page.goto(app.url);
  expect(await pageToken(page)).toMatch(/^[0-9a-f]{64}$/);

  // Anyone else: the spent code opens nothing, and no other site can frame the page.
  const browser = await launchBrowser();
  try {
    const other = await (await browser.newContext()).newPage();
    const again = await other.goto(app.launchUrl);
    expect(again?.status()).toBe(403);
    expect(await other.textContent('body')).toContain(NOTICE);
    expect(await pageToken(other)).toBe('');
    // Even the notice page: a framed page shows nothing of its own.
    await other.setContent(`<iframe src="${app.url}"></iframe>`);
    const framed = other.frames().find((f) => f !== other.mainFrame());
    expect(framed).toBeDefined();
    const framedText = await framed!.evaluate(() => document.body?.innerText ?? '').catch(() => '');
    expect(framedText).not.toContain(NOTICE);
  } finally {
    await browser.close();
  }
});

test('a host command called from the page writes the file into the Documents folder', async () => {
  await page.goto(app.url);
  const token = await pageToken(page);
  expect(token).toMatch(/^[0-9a-f]{64}$/);
  const reply = await page.evaluate(async (t) => {
    const bytes = new TextEncoder().encode('Relevé de caisse\n');
    const r = await fetch('/__host/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Orvela-Host-Token': t },
      body: JSON.stringify({
        cmd: 'enregistrer_fichier_local',
        args: {
          dossierApp: 'ORVELA Norvane',
          nomFichier: 'caisse: décembre.csv',
          contenuBase64: btoa(String.fromCharCode(...bytes)),
          ouvrirApres: false,
        },
      }),
    });
    return { status: r.status, body: await r.json() };
  }, token);
  const expected = join(app.home, 'Documents', 'ORVELA Norvane', 'caisse_ d_cembre.csv');
  expect(reply).toEqual({ status: 200, body: { ok: true, resultat: expected } });
  expect(readFileSync(expected, 'utf8')).toBe('Relevé de caisse\n');

  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'host-serve.png') });
});

test('the bridge refuses a missing or wrong token, a foreign origin and a foreign host', async () => {
  await page.goto(app.url);
  const token = await pageToken(page);
  const call = JSON.stringify({ cmd: 'ouvrir_url_externe', args: { url: 'https://wa.me/1' } });
  const own = `127.0.0.1:${app.port}`;
  const cases: Array<[string, Record<string, string>, number]> = [
    ['sans jeton', { Host: own }, 401],
    ['jeton faux', { Host: own, 'X-Orvela-Host-Token': 'f'.repeat(64) }, 401],
    ['origine étrangère', { Host: own, 'X-Orvela-Host-Token': token, Origin: 'http://evil.test' }, 403],
    ['hôte étranger', { Host: `evil.test:${app.port}`, 'X-Orvela-Host-Token': token }, 403],
  ];
  for (const [label, headers, status] of cases) {
    const reply = await post(app.port, '/__host/invoke', call, headers);
    expect(reply.status, label).toBe(status);
    if (status !== 403 || headers.Origin) expect(JSON.parse(reply.body).ok, label).toBe(false);
  }
  // An unknown command and a command's own error keep their statuses.
  const unknown = await post(app.port, '/__host/invoke', JSON.stringify({ cmd: 'formater_disque' }), {
    Host: own,
    'X-Orvela-Host-Token': token,
  });
  expect(unknown.status).toBe(404);
  expect(JSON.parse(unknown.body)).toEqual({ ok: false, erreur: 'Commande hôte inconnue : formater_disque' });
  const refused = await post(app.port, '/__host/invoke', JSON.stringify({ cmd: 'ouvrir_url_externe', args: { url: 'http://wa.me/1' } }), {
    Host: own,
    'X-Orvela-Host-Token': token,
  });
  expect(refused.status).toBe(400);
  expect(JSON.parse(refused.body).erreur).toContain('refusé');
});

test('after a restart on the same port the page keeps its IndexedDB data and gets a new token', async () => {
  await page.goto(app.url);
  const firstToken = await pageToken(page);
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('nrv-test-persistance', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('kv');
        open.onsuccess = () => {
          const tx = open.result.transaction('kv', 'readwrite');
          tx.objectStore('kv').put({ chambre: 'CH-101', tarif: 18000 }, 'fiche');
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        open.onerror = () => reject(open.error);
      }),
  );
  await app.stop();
  app = await startServe({ port: app.port, home: app.home });
  // The first run's cookie is refused by the second run: the way in is this run's printed address.
  await page.reload();
  expect(await pageToken(page)).toBe('');
  await app.authorise(page.context());
  await page.goto(app.url);
  const stored = await page.evaluate(
    () =>
      new Promise<unknown>((resolve, reject) => {
        const open = indexedDB.open('nrv-test-persistance', 1);
        open.onsuccess = () => {
          const get = open.result.transaction('kv').objectStore('kv').get('fiche');
          get.onsuccess = () => resolve(get.result);
          get.onerror = () => reject(get.error);
        };
        open.onerror = () => reject(open.error);
      }),
  );
  expect(stored).toEqual({ chambre: 'CH-101', tarif: 18000 });
  const secondToken = await pageToken(page);
  expect(secondToken).toMatch(/^[0-9a-f]{64}$/);
  expect(secondToken).not.toBe(firstToken);
  const stale = await post(app.port, '/__host/invoke', JSON.stringify({ cmd: 'ouvrir_url_externe' }), {
    Host: `127.0.0.1:${app.port}`,
    'X-Orvela-Host-Token': firstToken,
  });
  expect(stale.status).toBe(401);
});

function runToExit(args: string[], env: NodeJS.ProcessEnv): Promise<{ code: number | null; output: string }> {
  return new Promise((resolve) => {
    const child = spawn(BINARY, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

test('a busy port is reported in French instead of moving to another port', async () => {
  const second = await runToExit(['--serve', '--port', String(app.port)], { HOME: app.home, DISPLAY: '' });
  expect(second.code).not.toBe(0);
  expect(second.output).toContain(`127.0.0.1:${app.port}`);
  expect(second.output).toContain('port');
});

test('without a display the window is not attempted and --serve is suggested', async () => {
  expect(existsSync(BINARY)).toBe(true);
  const run = await runToExit([], { HOME: app.home, DISPLAY: '', WAYLAND_DISPLAY: '' });
  expect(run.code).not.toBe(0);
  expect(run.output).toContain('--serve');
});
