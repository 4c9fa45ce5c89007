import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: { include: ['bench/scale-bench.ts'], environment: 'node', testTimeout: 1_800_000, hookTimeout: 120_000 },
});
