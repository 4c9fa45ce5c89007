// Credential digests for the join screen: the shared digest, whose derivation on pages without
// WebCrypto (a phone on plain HTTP) runs in a worker started and warmed while the PIN is typed.
import { credentialDigest, PBKDF2_ITERATIONS, warmDigests } from '../access/digest';

export { warmDigests };

export function collabDigest(secret: string, saltHex: string, iterations = PBKDF2_ITERATIONS): Promise<string> {
  return credentialDigest(secret, saltHex, iterations);
}
