// The X virtual framebuffer seen as a picture: what a desktop window really painted.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync, crc32 } from 'node:zlib';

/** The X server's framebuffer (XWD, 32 bits per pixel): its size and the RGB of any pixel. */
export interface Frame {
  width: number;
  height: number;
  rgb(x: number, y: number): [number, number, number];
  png(): Buffer;
}

export function readFrame(xwd: Buffer): Frame {
  const header = (i: number) => xwd.readUInt32BE(i * 4);
  const [headerSize, width, height, bytesPerLine, colours] = [header(0), header(4), header(5), header(12), header(19)];
  const offset = headerSize + colours * 12;
  const rgb = (x: number, y: number): [number, number, number] => {
    const at = offset + y * bytesPerLine + x * 4;
    return [xwd[at + 2], xwd[at + 1], xwd[at]];
  };
  const png = () => {
    const raw = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) raw.set(rgb(x, y), y * (width * 3 + 1) + 1 + x * 3);
    }
    const chunk = (type: string, data: Buffer) => {
      const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
      const out = Buffer.alloc(body.length + 8);
      out.writeUInt32BE(data.length, 0);
      body.copy(out, 4);
      out.writeUInt32BE(crc32(body) >>> 0, body.length + 4);
      return out;
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    ihdr.set([8, 2, 0, 0, 0], 8);
    const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    return Buffer.concat([signature, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
  };
  return { width, height, rgb, png };
}


/**
 * Environment for one run of the real window under Xvfb: a private home with its own XDG folders
 * (so the web view's data and Documents stay inside it), and the page script the window injects.
 */
export function windowEnv(home: string, pageScript: string): NodeJS.ProcessEnv {
  const runtime = join(home, 'run');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const script = join(home, 'page-script.js');
  writeFileSync(script, pageScript);
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_RUNTIME_DIR: runtime,
    XDG_DOCUMENTS_DIR: join(home, 'Documents'),
    USERPROFILE: '',
    LOCALAPPDATA: '',
    WAYLAND_DISPLAY: '',
    NORVANE_TEST_SCRIPT: script,
  };
}

export interface RunningWindow {
  child: ChildProcess;
  output: () => string;
  /** What the X server shows right now. */
  frame: () => Frame;
  /** Ends the window as a session logout would (xvfb-run forwards nothing); resolves with its exit code. */
  close: () => Promise<number | null>;
}

const windows: ChildProcess[] = [];

/** Starts the real binary in its window under a private Xvfb screen of the given size. */
export function startWindow(binary: string, home: string, pageScript: string, screen = '1280x900'): RunningWindow {
  const fbdir = mkdtempSync(join(home, 'ecran-'));
  const child = spawn('xvfb-run', ['-a', '-s', `-screen 0 ${screen}x24 -fbdir ${fbdir}`, binary], {
    env: windowEnv(home, pageScript),
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  windows.push(child);
  let output = '';
  child.stdout!.on('data', (d) => (output += d));
  child.stderr!.on('data', (d) => (output += d));
  return {
    child,
    output: () => output,
    frame: () => readFrame(readFileSync(join(fbdir, 'Xvfb_screen0'))),
    close: async () => {
      const pid = spawnSync('pgrep', ['-P', String(child.pid), '-f', binary], { encoding: 'utf8' }).stdout.trim();
      if (!/^\d+$/.test(pid)) throw new Error(`processus de la fenêtre introuvable : ${output}`);
      const exited = new Promise<number | null>((resolve) => child.once('exit', (code) => resolve(code)));
      process.kill(Number(pid), 'SIGTERM');
      return exited;
    },
  };
}

/** Kills whatever window a failed test left behind. */
export function killWindows(): void {
  for (const child of windows) if (child.exitCode === null) child.kill('SIGKILL');
}
