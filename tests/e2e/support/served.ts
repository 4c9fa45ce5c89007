// One served application per test file: the real binary in browser mode (or, with NRV_E2E_URL, an
// already running server during development), one shared browser, and the one way a file opens the
// application in a browser context. Registers its own beforeAll/afterAll.
import { afterAll, beforeAll } from 'vitest';
import { mkdirSync } from 'node:fs';
import type { Browser, BrowserContext, BrowserContextOptions, Page } from 'playwright-core';
import { launchBrowser, launchProfile, SCREENSHOT_DIR } from './browser';
import { startServe, type RunningApp } from './app';

type Viewport = { width: number; height: number };

export interface OpenOptions {
  /** Aborts every request that does not go to 127.0.0.1 (the page must not reach out). */
  blockOutside?: boolean;
  /** Runs on the new page before it loads the application (routes, init scripts). */
  prepare?: (page: Page) => Promise<unknown>;
}

export interface ServedApp {
  /** The bare address of the application. */
  readonly url: string;
  /** The running binary; null when the tests target NRV_E2E_URL. */
  readonly app: RunningApp | null;
  /** Gives a context the browser-mode cookie (nothing to do against NRV_E2E_URL). */
  authorise(context: BrowserContext): Promise<void>;
  /** A new context of the shared browser, closed after the file. */
  newContext(viewport?: Viewport, options?: BrowserContextOptions): Promise<BrowserContext>;
  /** A persistent profile (IndexedDB on disk, own browser process), closed after the file. */
  newProfile(viewport?: Viewport): Promise<{ context: BrowserContext; page: Page }>;
  /** Authorises the context, opens a new tab on the application. */
  open(context: BrowserContext, options?: OpenOptions): Promise<Page>;
  /** Loads the application in an existing page of an authorised-or-not context. */
  goto(page: Page, options?: OpenOptions): Promise<Page>;
}

/** `browserArgs`: extra Chromium flags of the shared browser (host-resolver rules, …). */
export function useServedApp(setup: { browserArgs?: string[] } = {}): ServedApp {
  let app: RunningApp | null = null;
  let url = '';
  let browser: Browser | null = null;
  const contexts: BrowserContext[] = [];

  beforeAll(async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    if (process.env.NRV_E2E_URL) url = process.env.NRV_E2E_URL;
    else {
      app = await startServe();
      url = app.url;
    }
  });
  afterAll(async () => {
    for (const c of contexts) await c.close().catch(() => undefined);
    await browser?.close().catch(() => undefined);
    await app?.stop();
  });

  const authorise = async (context: BrowserContext) => {
    await app?.authorise(context);
  };
  const goto = async (page: Page, options: OpenOptions = {}) => {
    await authorise(page.context());
    if (options.blockOutside) await page.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
    if (options.prepare) await options.prepare(page);
    await page.goto(url);
    return page;
  };

  return {
    get url() {
      return url;
    },
    get app() {
      return app;
    },
    authorise,
    async newContext(viewport = { width: 1280, height: 800 }, options = {}) {
      browser ??= await launchBrowser(setup.browserArgs);
      const context = await browser.newContext({ ...options, viewport });
      contexts.push(context);
      return context;
    },
    async newProfile(viewport = { width: 1280, height: 800 }) {
      const profile = await launchProfile(undefined, viewport);
      contexts.push(profile.context);
      return profile;
    },
    async open(context, options) {
      return goto(await context.newPage(), options);
    },
    goto,
  };
}
