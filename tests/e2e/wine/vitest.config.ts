import { defineConfig } from 'vitest/config';

// norvane.exe under Wine (scripts/test-wine): one file, run apart from the browser tests.
export default defineConfig({
  test: {
    include: ['tests/e2e/wine/**/*.wine.ts'],
    environment: 'node',
    testTimeout: 180_000,
    hookTimeout: 240_000,
    fileParallelism: false,
  },
});
