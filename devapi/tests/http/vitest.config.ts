import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  // The console's own modules are imported to check that both sides of a protocol meet.
  resolve: { alias: { '@': here('../../../client'), '@contract': here('../../../contract') } },
  test: {
    root: here('../../..'),
    include: ['devapi/tests/http/**/*.test.ts'],
    environment: 'node',
    // Each file starts its own server; two at a time is enough for two cores.
    maxWorkers: 2,
    testTimeout: 30000,
    hookTimeout: 60000,
    env: { TZ: 'UTC' },
  },
});
