import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// Relative base: the same build is served by the desktop window's custom scheme,
// by browser mode and by the collaboration server under any address.
export default defineConfig({
  base: './',
  plugins: [preact()],
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    chunkSizeWarningLimit: 2048,
  },
});
