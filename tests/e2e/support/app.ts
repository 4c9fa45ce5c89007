import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext } from 'playwright-core';

export const BINARY = join(process.cwd(), 'build', 'norvane');

export interface RunningApp {
  /** The bare address: opens the application only in a browser context that was authorised. */
  url: string;
  /** The address the binary printed, with its one-time launch code. */
  launchUrl: string;
  port: number;
  home: string;
  /** The cookie the launch code was exchanged for ({ exchange: false }: empty until a browser does it). */
  cookie: { name: string; value: string };
  /** Gives a browser context this browser-mode cookie, as the first load of the launch address would. */
  authorise: (context: BrowserContext) => Promise<void>;
  process: ChildProcess;
  output: () => string;
  stop: () => Promise<void>;
}

// Test files run in parallel worker processes (and other checkouts may run tests on the same
// machine): a port is drawn at random and, when it turns out to be taken, another one is drawn.
const randomPort = () => 40000 + Math.floor(Math.random() * 20000);
const PORT_TAKEN = /Address already in use/;

const LAUNCH_LINE = /^http:\/\/127\.0\.0\.1:(\d+)\/\?lancement=([0-9a-f]+)$/m;

/**
 * Starts the real binary in browser mode on 127.0.0.1 with a private home folder, waits for the
 * address it prints and, unless `exchange` is false, spends its launch code to get the cookie
 * that `authorise` then hands to each browser context.
 */
export async function startServe(opts: { port?: number; home?: string; exchange?: boolean } = {}): Promise<RunningApp> {
  if (opts.port !== undefined) return startServeOn(opts.port, opts);
  for (let attempt = 1; ; attempt++) {
    try {
      return await startServeOn(randomPort(), opts);
    } catch (e) {
      if (attempt >= 10 || !PORT_TAKEN.test(String(e))) throw e;
    }
  }
}

async function startServeOn(port: number, opts: { home?: string; exchange?: boolean }): Promise<RunningApp> {
  if (!existsSync(BINARY)) throw new Error(`binaire absent : ${BINARY} (lancer scripts/build)`);
  const home = opts.home ?? mkdtempSync(join(tmpdir(), 'nrv-home-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_DOCUMENTS_DIR: join(home, 'Documents'),
    USERPROFILE: '',
    LOCALAPPDATA: '',
    DISPLAY: '',
    WAYLAND_DISPLAY: '',
    // Phone pages open on http://hotel.test:<port> (mapped to 127.0.0.1): a name the collaboration server accepts.
    NORVANE_TEST_WIFI_HOST: 'hotel.test',
  };
  const child = spawn(BINARY, ['--serve', '--port', String(port)], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let stdout = '';
  child.stdout!.on('data', (d) => {
    out += d;
    stdout += d;
  });
  child.stderr!.on('data', (d) => (out += d));
  const url = `http://127.0.0.1:${port}/`;
  const deadline = Date.now() + 15_000;
  let launch: RegExpExecArray | null;
  while (!(launch = LAUNCH_LINE.exec(stdout))) {
    if (child.exitCode !== null) throw new Error(`norvane --serve s'est arrêté : ${out}`);
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`norvane --serve n'a pas affiché son adresse : ${out}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  if (Number(launch[1]) !== port) throw new Error(`adresse inattendue : ${launch[0]}`);
  const launchUrl = launch[0];
  const cookie = { name: `orvela_hote_${port}`, value: '' };
  if (opts.exchange !== false) {
    const reply = await fetch(launchUrl);
    const set = reply.headers.getSetCookie().find((c) => c.startsWith(`${cookie.name}=`));
    if (reply.status !== 200 || !set) throw new Error(`échange du code de lancement refusé (${reply.status}) : ${out}`);
    cookie.value = set.slice(cookie.name.length + 1).split(';')[0];
  }
  return {
    url,
    launchUrl,
    port,
    home,
    cookie,
    authorise: async (context) => {
      if (!cookie.value) throw new Error('aucun cookie : le code de lancement n\'a pas été échangé');
      await context.addCookies([
        { name: cookie.name, value: cookie.value, url: `http://127.0.0.1:${port}`, httpOnly: true, sameSite: 'Strict' },
      ]);
    },
    process: child,
    output: () => out,
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
        setTimeout(() => child.kill('SIGKILL'), 3000).unref();
      }),
  };
}
