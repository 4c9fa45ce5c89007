import { createServer, type ViteDevServer } from 'vite';
import preact from '@preact/preset-vite';

/**
 * A Vite dev server on 127.0.0.1 over the repository, for harness pages under tests/e2e/harness/
 * that exercise one UI module (store, a component) in real Chromium without the whole application.
 */
export async function startVite(
  opts: { allowedHosts?: string[]; /** CommonJS packages the page imports (pre-bundled as modules). */ optimize?: string[] } = {},
): Promise<{ url: string; close: () => Promise<void>; server: ViteDevServer }> {
  const server = await createServer({
    root: process.cwd(),
    configFile: false,
    plugins: [preact()],
    logLevel: 'error',
    // allowedHosts: names mapped to 127.0.0.1 in Chromium to load a page without a secure context.
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null, allowedHosts: opts.allowedHosts },
    optimizeDeps: { noDiscovery: true, include: opts.optimize ?? [] },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === 'string') throw new Error('adresse du serveur Vite inconnue');
  return { url: `http://127.0.0.1:${address.port}/`, close: () => server.close(), server };
}
