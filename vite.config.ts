import { defineConfig, type Plugin } from 'vite';
import preact from '@preact/preset-vite';

/**
 * The start-up bundle is parsed before the first screen shows: it stays under a size budget and
 * holds none of the heavy libraries, which screens load with import() on first use. A module
 * loaded with import() that a static import drags back into it is refused too: the split would
 * silently be lost.
 */
const STARTUP_BUDGET_BYTES = 300 * 1024;
const HEAVY = /node_modules\/(pdfmake|qrcode|jspdf|html2canvas)\//;

function startupBudget(): Plugin {
  return {
    name: 'orvela-startup-budget',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk' || !chunk.isEntry || chunk.fileName.includes('worker')) continue;
        const heavy = Object.keys(chunk.modules).filter((id) => HEAVY.test(id));
        const dragged = Object.keys(chunk.modules).filter((id) => (this.getModuleInfo(id)?.dynamicImporters.length ?? 0) > 0);
        if (dragged.length > 0) this.error(`Module chargé à la demande mais aussi importé au démarrage, dans ${chunk.fileName} : ${dragged.join(', ')} (retirer l'import statique)`);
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
    // Browsers that know system-ui: an older target makes the minifier spell it out as a list of
    // nine font names, each one a font lookup in the desktop window before its first screen.
    cssTarget: ['chrome87', 'edge88', 'firefox92', 'safari14'],
    // One style sheet, linked by the page: screens loaded later add no sheet of their own, so the
    // cascade is the same whatever was opened first.
    cssCodeSplit: false,
    chunkSizeWarningLimit: 2048,
  },
});
