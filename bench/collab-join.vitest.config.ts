import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: { include: ['bench/collab-join-bench.ts'], environment: 'node', testTimeout: 600_000, hookTimeout: 120_000 },
});
