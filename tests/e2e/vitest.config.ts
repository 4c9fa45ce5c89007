import { defineConfig } from 'vitest/config';

// End-to-end tests drive Debian's Chromium (playwright-core) against the real build.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // The default of one second is too short for a loaded two-core machine (CI): an import or an
    // exchange can take a few seconds there. A poll only waits longer when the check is failing anyway.
    expect: { poll: { timeout: 15_000, interval: 50 } },
  },
});
