import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const BINARY = join(process.cwd(), 'build', 'norvane');

export interface RunningApp {
  url: string;
  port: number;
  home: string;
  process: ChildProcess;
  output: () => string;
  stop: () => Promise<void>;
}

let nextPort = 47900 + (process.pid % 50) * 10;

/** Starts the real binary in browser mode on 127.0.0.1 with a private home folder. */
export async function startServe(opts: { port?: number; home?: string } = {}): Promise<RunningApp> {
  if (!existsSync(BINARY)) throw new Error(`binaire absent : ${BINARY} (lancer scripts/build)`);
  const port = opts.port ?? nextPort++;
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
  };
  const child = spawn(BINARY, ['--serve', '--port', String(port)], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout!.on('data', (d) => (out += d));
  child.stderr!.on('data', (d) => (out += d));
  const url = `http://127.0.0.1:${port}/`;
  const deadline = Date.now() + 15_000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`norvane --serve s'est arrêté : ${out}`);
    try {
      const r = await fetch(url);
      if (r.ok) break;
    } catch {
      /* not listening yet */
    }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`norvane --serve ne répond pas sur ${url} : ${out}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    url,
    port,
    home,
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
