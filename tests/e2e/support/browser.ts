import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

// The machine's network is closed: these flags keep Chromium from reaching out at start.
const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-dev-shm-usage',
];

export async function launchBrowser(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...FLAGS, ...extraArgs] });
}

/** A persistent profile: IndexedDB survives closing and relaunching on the same folder. */
export async function launchProfile(
  userDataDir = mkdtempSync(join(tmpdir(), 'nrv-profil-')),
  viewport = { width: 1280, height: 800 },
  extraArgs: string[] = [],
): Promise<{ context: BrowserContext; page: Page; userDataDir: string }> {
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGS, ...extraArgs],
    viewport,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return { context, page, userDataDir };
}

export const SCREENSHOT_DIR = join(process.cwd(), 'test-results', 'screenshots');
