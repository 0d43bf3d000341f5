import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  root: here('.'),
  base: '/',
  plugins: [react(), tailwindcss()],
  resolve: { alias: { '@': here('.'), '@contract': here('../contract') } },
  build: {
    outDir: here('../build/client-dist'),
    emptyOutDir: true,
    // The host serves from its own scheme: no module preload polyfill fetches, no source maps shipped.
    modulePreload: { polyfill: false },
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
  },
});
