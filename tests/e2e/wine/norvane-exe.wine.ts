import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { chmodSync, existsSync, readFileSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

// The Windows program itself, cross-built by scripts/build-windows, run by Wine in browser mode:
// its sockets, folders and file names are Windows' (Wine's), not this machine's.
const OUT = join(process.cwd(), 'build-windows');
const EXE = join(OUT, 'norvane.exe');
const PREFIX = process.env.WINEPREFIX ?? join(OUT, 'wineprefix');
// Wine opens links with winebrowser, which hands them to the first browser it finds on the PATH:
// here a script that records what it was given.
const FAKE_BIN = join(OUT, 'wine-bin');
const OPENED = join(FAKE_BIN, 'ouvert.txt');
const WINE_ENV = {
  ...process.env,
  PATH: `${FAKE_BIN}:${process.env.PATH}`,
  WINEPREFIX: PREFIX,
  WINEDEBUG: '-all',
  // No Mono nor Gecko: their installers would ask questions.
  WINEDLLOVERRIDES: 'mscoree,mshtml=',
  DISPLAY: '',
  WAYLAND_DISPLAY: '',
};
const PORT = 47700 + (process.pid % 40) * 5;
const COLLAB_PORT = PORT + 1;
const LAUNCH_LINE = /^http:\/\/127\.0\.0\.1:(\d+)\/\?lancement=([0-9a-f]{32})\r?$/m;

const hex64 = (pair: string) => pair.repeat(32);
const AWA_PIN = hex64('b2');
const AWA_PASSWORD = hex64('c3');

function snapshot(): string {
  const account = {
    id: 'c-awa',
    identifiant: 'awa',
    nom_complet: 'Awa Koné',
    role: 'gestionnaire',
    actif: true,
    premier_acces: false,
    sel_hex: hex64('5a').slice(0, 32),
    pin_hash_hex: AWA_PIN,
    mot_de_passe_hash_hex: AWA_PASSWORD,
    cree_le: '2026-01-02T03:04:05.000Z',
  };
  return JSON.stringify({
    app_nom: 'ORVELA Norvane',
    app_version: '1.0.1',
    identifiant_paquet: 'com.orvela.norvane',
    structure: { nomOrganisme: 'Hôtel du Fleuve', devise: 'FCFA' },
    comptes: [account],
    invitations: [],
    tables: { chambres_hotel: [], sejours_passages: [] },
    tombstones: [],
  });
}

interface Running {
  child: ChildProcess;
  token: string;
  cookie: string;
  startedInMs: number;
}

let app: Running | null = null;

/** A Windows path as Wine stores it under its prefix (C: is drive_c; Wine keeps names' case). */
function onDisk(windowsPath: string): string {
  const match = /^([A-Za-z]):\\(.*)$/.exec(windowsPath);
  if (!match) throw new Error(`chemin Windows attendu : ${windowsPath}`);
  return join(PREFIX, `drive_${match[1].toLowerCase()}`, ...match[2].split('\\'));
}

async function start(): Promise<Running> {
  const began = Date.now();
  const child = spawn('wine', [EXE, '--serve', '--port', String(PORT)], { env: WINE_ENV, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let stdout = '';
  child.stdout!.on('data', (d) => ((stdout += d), (out += d)));
  child.stderr!.on('data', (d) => (out += d));
  let launch: RegExpExecArray | null = null;
  while (!(launch = LAUNCH_LINE.exec(stdout))) {
    if (child.exitCode !== null) throw new Error(`norvane.exe s'est arrêté : ${out}`);
    if (Date.now() - began > 120_000) throw new Error(`norvane.exe n'a pas donné d'adresse : ${out}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  const page = await fetch(launch[0].trim(), { redirect: 'manual' });
  const startedInMs = Date.now() - began;
  expect(page.status).toBe(200);
  const html = await page.text();
  const token = /<meta name="orvela-host-token" content="([0-9a-f]{64})"/.exec(html)?.[1] ?? '';
  expect(token).toMatch(/^[0-9a-f]{64}$/);
  const cookie = (page.headers.get('set-cookie') ?? '').split(';')[0];
  expect(cookie).toMatch(new RegExp(`^orvela_hote_${PORT}=[0-9a-f]{64}$`));
  return { child, token, cookie, startedInMs };
}

async function stop(running: Running | null): Promise<void> {
  if (!running || running.child.exitCode !== null) return;
  const ended = new Promise((r) => running.child.once('exit', r));
  running.child.kill('SIGTERM');
  await ended;
}

async function invoke(cmd: string, args: Record<string, unknown> = {}) {
  const r = await fetch(`http://127.0.0.1:${PORT}/__host/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Orvela-Host-Token': app!.token },
    body: JSON.stringify({ cmd, args }),
  });
  return { status: r.status, body: (await r.json()) as { ok: boolean; resultat?: string | null; erreur?: string } };
}

const base64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

describe('norvane.exe sous Wine', () => {
  beforeAll(async () => {
    if (!existsSync(EXE)) throw new Error(`absent : ${EXE} (lancer scripts/build-windows)`);
    mkdirSync(PREFIX, { recursive: true });
    mkdirSync(FAKE_BIN, { recursive: true });
    rmSync(OPENED, { force: true });
    writeFileSync(join(FAKE_BIN, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${OPENED}'\n`);
    chmodSync(join(FAKE_BIN, 'xdg-open'), 0o755);
    // A new prefix is made here once (about half a minute); a reused one starts from an empty
    // profile of the application.
    spawnSync('wineboot', ['-i'], { env: WINE_ENV, stdio: 'ignore' });
    const users = join(PREFIX, 'drive_c', 'users', process.env.USER ?? 'root');
    rmSync(join(users, 'Documents', 'ORVELA Norvane'), { recursive: true, force: true });
    rmSync(join(users, 'AppData', 'Local', 'ORVELA'), { recursive: true, force: true });
    app = await start();
    console.log(`norvane.exe : ${readFileSync(EXE).length} octets ; premier démarrage jusqu'à la première réponse : ${app.startedInMs} ms`);
  });

  afterAll(async () => {
    await stop(app);
    spawnSync('wineserver', ['-k'], { env: WINE_ENV, stdio: 'ignore' });
  });

  it('answers on 127.0.0.1 only through its launch code', async () => {
    const bare = await fetch(`http://127.0.0.1:${PORT}/`);
    expect(bare.status).toBe(403);
    expect(await bare.text()).not.toContain(app!.token);
    const withCookie = await fetch(`http://127.0.0.1:${PORT}/`, { headers: { Cookie: app!.cookie } });
    expect(withCookie.status).toBe(200);
    expect(await withCookie.text()).toContain(app!.token);
    const noToken = await fetch(`http://127.0.0.1:${PORT}/__host/invoke`, { method: 'POST', body: '{"cmd":"etat_serveur_wifi"}' });
    expect(noToken.status).toBe(401);
  });

  it("saves into the Wine user's Documents with Windows file-name rules", async () => {
    const saved = await invoke('enregistrer_fichier_local', {
      dossierApp: 'ORVELA Norvane',
      nomFichier: 'Relevé août: mai.pdf',
      contenuBase64: base64('%PDF-1.4 relevé'),
      ouvrirApres: false,
    });
    expect(saved.status).toBe(200);
    const path = saved.body.resultat!;
    // Backslashes, the Windows profile, and every character outside the allowed set replaced.
    expect(path).toMatch(/^C:\\users\\[^\\]+\\Documents\\ORVELA Norvane\\Relev[^\\]*ao[^\\]*t_ mai\.pdf$/i);
    expect(path.split('\\').pop()).not.toMatch(/[éû:]/);
    expect(readFileSync(onDisk(path), 'utf8')).toBe('%PDF-1.4 relevé');

    for (const reserved of ['NUL.pdf', 'com1.csv', 'Aux .txt']) {
      const refused = await invoke('enregistrer_fichier_local', {
        dossierApp: 'ORVELA Norvane',
        nomFichier: reserved,
        contenuBase64: base64('x'),
      });
      expect(refused.status, reserved).toBe(400);
      expect(refused.body.erreur).toContain('Nom de fichier réservé par Windows');
    }
    const escaped = await invoke('enregistrer_fichier_local', {
      dossierApp: 'ORVELA Norvane',
      nomFichier: '..\\..\\x.pdf',
      contenuBase64: base64('y'),
    });
    expect(escaped.body.resultat).toMatch(/\\Documents\\ORVELA Norvane\\document-orvela\.pdf$/);
  });

  it('opens links through the Windows shell, never cmd: "%CD%" in a URL stays as it is', async () => {
    // cmd /C start would have opened https://wa.me/…?text=<working folder>B3.
    const url = 'https://wa.me/22890000000?text=%CD%B3%20ok';
    const opened = await invoke('ouvrir_url_externe', { url });
    expect(opened.status).toBe(200);
    const deadline = Date.now() + 90_000;
    while (!(existsSync(OPENED) && readFileSync(OPENED, 'utf8').includes('\n')) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 200));
    }
    expect(readFileSync(OPENED, 'utf8')).toBe(`${url}\n`);
  });

  it('runs the collaboration server: sign-in, mutation and pull over real sockets', async () => {
    const started = await invoke('demarrer_serveur_wifi', { port: COLLAB_PORT, snapshotJson: snapshot() });
    expect(started.status).toBe(200);
    const status = JSON.parse(started.body.resultat!);
    expect(status.actif).toBe(true);
    expect(status.port).toBe(COLLAB_PORT);

    // The page proves it holds the digests with an HMAC of a one-time nonce, never sending them.
    const { nonce } = (await (await fetch(`http://127.0.0.1:${COLLAB_PORT}/api/wifi/salt?identifiant=awa`)).json()) as { nonce: string };
    const proof = (digest: string) => createHmac('sha256', digest).update(nonce).digest('hex');
    const login = await fetch(`http://127.0.0.1:${COLLAB_PORT}/api/wifi/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ identifiant: 'awa', nonce, pin_preuve_hex: proof(AWA_PIN), mot_de_passe_preuve_hex: proof(AWA_PASSWORD), device_label: 'Téléphone' }),
    });
    expect(login.status).toBe(200);
    const { token } = (await login.json()) as { token: string };
    expect(token).toMatch(/^[0-9a-f]{64}$/);

    const upsert = { op_uuid: 'op-wine-1', type: 'upsert', table: 'chambres_hotel', record: { id: 'ch-12', numero_chambre: '12' } };
    const mutated = await fetch(`http://127.0.0.1:${COLLAB_PORT}/api/wifi/mutate`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify(upsert),
    });
    expect(mutated.status).toBe(200);

    const pulled = JSON.parse((await invoke('tirer_mutations_wifi')).body.resultat!);
    expect(pulled.mutations.map((m: { record: { id: string } }) => m.record.id)).toEqual(['ch-12']);
    expect(pulled.sessions.map((s: { token: string }) => s.token)).toEqual([token]);

    // The state file under the Wine user's local application data, then a restart of the exe.
    const user = /^C:\\users\\([^\\]+)\\/i.exec((await invoke('enregistrer_fichier_local', { nomFichier: 'a.csv', contenuBase64: '' })).body.resultat!)![1];
    const stateFile = join(PREFIX, 'drive_c', 'users', user, 'AppData', 'Local', 'ORVELA', 'com.orvela.norvane', `collab-port-${PORT}`, 'wifi_state.json');
    expect(existsSync(stateFile)).toBe(true);
    expect(readFileSync(stateFile, 'utf8')).toContain(token);

    await stop(app);
    app = await start();
    const again = JSON.parse((await invoke('demarrer_serveur_wifi', { port: COLLAB_PORT, snapshotJson: snapshot() })).body.resultat!);
    expect(again.sessions.map((s: { token: string }) => s.token)).toEqual([token]);
    const snap = await fetch(`http://127.0.0.1:${COLLAB_PORT}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${token}` } });
    expect(snap.status).toBe(200);
  });

  it('as a window without Edge: opens the default browser, then ends once no page is open', async () => {
    rmSync(OPENED, { force: true });
    const child = spawn('wine', [EXE], { env: { ...WINE_ENV, NORVANE_TEST_NO_PAGE_SECONDS: '8' }, stdio: 'ignore' });
    const exited = new Promise<number | null>((r) => child.once('exit', (code) => r(code)));
    try {
      const line = /^http:\/\/127\.0\.0\.1:47821\/\?lancement=[0-9a-f]{32}$/m;
      const deadline = Date.now() + 90_000;
      while (!(existsSync(OPENED) && line.test(readFileSync(OPENED, 'utf8'))) && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 200));
      }
      const address = line.exec(readFileSync(OPENED, 'utf8'))![0];
      const page = await fetch(address);
      expect(page.status).toBe(200);
      // The window's cookie is this run's alone: its secret is written nowhere, and once the cookie
      // has opened a page the launch code opens nothing more.
      const cookie = (page.headers.get('set-cookie') ?? '').split(';')[0];
      expect(cookie).toMatch(/^orvela_hote_47821=[0-9a-f]{64}$/);
      expect((await fetch('http://127.0.0.1:47821/', { headers: { Cookie: cookie } })).status).toBe(200);
      expect((await fetch(address)).status).toBe(403);
      const local = join(PREFIX, 'drive_c', 'users', process.env.USER ?? 'root', 'AppData', 'Local');
      expect([existsSync(local), existsSync(join(local, 'ORVELA', 'com.orvela.norvane', 'browser_mode_key'))]).toEqual([true, false]);
      const html = await page.text();
      expect(html).toContain("fetch('/__host/presence'");
      const token = /<meta name="orvela-host-token" content="([0-9a-f]{64})"/.exec(html)![1];
      // A page that says it is open keeps the host running past the limit…
      for (let i = 0; i < 4; i++) {
        const said = await fetch('http://127.0.0.1:47821/__host/presence', { method: 'POST', headers: { 'X-Orvela-Host-Token': token } });
        expect(said.status).toBe(204);
        await new Promise((r) => setTimeout(r, 4_000));
      }
      expect(child.exitCode).toBeNull();
      // …and once it stops, the host ends by itself.
      const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('encore là'), 60_000))]);
      expect(code).toBe(0);
    } finally {
      if (child.exitCode === null) child.kill('SIGTERM');
    }
  });

  it('splits Windows command lines back into the arguments it built (Edge launcher included)', () => {
    const run = spawnSync('wine', [join(OUT, 'windows_checks.exe')], { env: WINE_ENV, encoding: 'utf8', timeout: 120_000 });
    expect(run.stdout).toMatch(/arguments Windows : \d+ listes, 0 échec\(s\)/);
    expect(run.status).toBe(0);
  });
});
