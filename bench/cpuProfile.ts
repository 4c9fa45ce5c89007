// Optional CPU profiles for the Chromium benches: with BENCH_PROFILE=<folder>, the timed part
// given to `profiled` is recorded through the DevTools protocol and written as
// <folder>/<name>.cpuprofile (open it in DevTools, or summarise it with bench/profile-top.mjs).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';

const folder = process.env.BENCH_PROFILE;

export async function profiled<T>(page: Page, name: string, run: () => Promise<T>): Promise<T> {
  if (!folder) return run();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  try {
    return await run();
  } finally {
    const { profile } = await cdp.send('Profiler.stop');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `${name}.cpuprofile`), JSON.stringify(profile));
    await cdp.detach();
  }
}
