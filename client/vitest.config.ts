import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  plugins: [react()],
  resolve: { alias: { '@': here('.'), '@contract': here('../contract') } },
  test: {
    root: here('..'),
    include: ['client/**/*.test.{ts,tsx}', 'contract/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: [here('./test/setup.ts')],
    // Tests never depend on the machine's zone.
    env: { TZ: 'UTC' },
  },
});
