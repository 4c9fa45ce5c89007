import { defineConfig, type Plugin } from 'vite';
import preact from '@preact/preset-vite';

/**
 * The start-up bundle is parsed before the first screen shows: it stays under a size budget and
 * holds none of the heavy libraries, which screens load with import() on first use.
 */
const STARTUP_BUDGET_BYTES = 350 * 1024;
const HEAVY = /node_modules\/(pdfmake|qrcode|jspdf|html2canvas)\//;

function startupBudget(): Plugin {
  return {
    name: 'orvela-startup-budget',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk' || !chunk.isEntry || chunk.fileName.includes('worker')) continue;
        const heavy = Object.keys(chunk.modules).filter((id) => HEAVY.test(id));
        if (heavy.length > 0) this.error(`Bibliothèque lourde dans le paquet de démarrage ${chunk.fileName} : ${heavy.join(', ')} (la charger avec import() à la première utilisation)`);
        const size = Buffer.byteLength(chunk.code);
        if (size > STARTUP_BUDGET_BYTES) this.error(`Paquet de démarrage ${chunk.fileName} : ${size} octets, au-delà de ${STARTUP_BUDGET_BYTES} (charger les écrans lourds avec import())`);
      }
    },
  };
}

// Relative base: the same build is served by the desktop window's custom scheme,
// by browser mode and by the collaboration server under any address.
export default defineConfig({
  base: './',
  plugins: [preact(), startupBudget()],
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    chunkSizeWarningLimit: 2048,
  },
});
