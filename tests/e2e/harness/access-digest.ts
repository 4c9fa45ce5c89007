// Credential digests in the page's own context: on 127.0.0.1 WebCrypto exists; on a plain-HTTP
// LAN name it does not and the fallback runs. The test compares both pages' results.
import {
  bytesFromHex,
  credentialDigest,
  hasWebCryptoPbkdf2,
  hex,
  pbkdf2Fallback,
  pbkdf2InPage,
  PBKDF2_ITERATIONS,
} from '../../../ui/access/digest';
import { randomUuid } from '../../../ui/platform/crypto';

export const CASES: [string, string][] = [
  ['123456', '000102030405060708090a0b0c0d0e0f'],
  ['000000', 'ffffffffffffffffffffffffffffffff'],
  ['Mot dé passe ✓', 'ffeeddccbbaa99887766554433221100'],
  [' espaces ', '0123456789abcdef0123456789abcdef'],
];

async function run() {
  const digests: string[] = [];
  for (const [secret, salt] of CASES) digests.push(await credentialDigest(secret, salt));

  // One full derivation each way, timed for the report; the event loop must keep turning.
  let ticks = 0;
  let frames = 0;
  let deriving = true;
  const ticker = setInterval(() => ticks++, 0);
  const frame = () => {
    frames++;
    if (deriving) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  let t0 = performance.now();
  const fallback = hex(await pbkdf2Fallback('482916', bytesFromHex(CASES[0][1]), PBKDF2_ITERATIONS));
  const fallbackMs = performance.now() - t0;
  deriving = false;
  clearInterval(ticker);
  t0 = performance.now();
  const chosen = await credentialDigest('482916', CASES[0][1]);
  const chosenMs = performance.now() - t0;
  t0 = performance.now();
  const inPage = hex(await pbkdf2InPage('482916', bytesFromHex(CASES[0][1]), PBKDF2_ITERATIONS));
  const inPageMs = performance.now() - t0;

  return {
    secure: globalThis.isSecureContext,
    webCrypto: hasWebCryptoPbkdf2(),
    randomUUID: typeof globalThis.crypto.randomUUID === 'function',
    uuid: randomUuid(),
    digests,
    fallback,
    chosen,
    fallbackMs,
    inPage,
    inPageMs,
    chosenMs,
    ticksDuringFallback: ticks,
    framesDuringFallback: frames,
  };
}

void run()
  .catch((e) => ({ error: String(e) }))
  .then((r) => ((window as unknown as { __result: unknown }).__result = r));
