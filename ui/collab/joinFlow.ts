// The checks and digests of the collaborator sign-in, apart from the screen. Plain PINs and
// passwords never leave the device, nor do the digests of the current ones: the server hands out a
// one-time nonce, and the phone sends HMAC-SHA-256(key = the digest's hex text, message = the
// nonce), so that a sign-in seen on the Wi-Fi cannot be played again. A first access sends the
// digests of the new credentials, which the server must store.
import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { credentialDigest, hex, newSalt } from '../access/digest';

export interface JoinFields {
  identifiant: string;
  motDePasse: string;
  pin: string;
  newMdp: string;
  newMdpConfirm: string;
  newPin: string;
  newPinConfirm: string;
}

export interface AccountFacts {
  sel: string;
  aMotDePasse: boolean;
  premierAcces: boolean;
}

/** The first refusal of a first-access form, or null. */
export function firstAccessProblem(f: JoinFields, facts: AccountFacts): string | null {
  if (Array.from(f.newMdp).length < 6) return 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.';
  if (f.newMdpConfirm !== f.newMdp) return 'La confirmation du nouveau mot de passe ne correspond pas.';
  if (facts.aMotDePasse && f.newMdp === f.motDePasse) return 'Choisissez un mot de passe différent du mot de passe initial.';
  if (!/^\d{6}$/.test(f.newPin)) return 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.';
  if (f.newPinConfirm !== f.newPin) return 'La confirmation du nouveau PIN ne correspond pas.';
  if (f.newPin === f.pin) return 'Choisissez un PIN personnel différent du PIN initial.';
  return null;
}

export type Digest = (secret: string, saltHex: string) => Promise<string>;

/** The digest fields of the sign-in request. */
export async function signInDigests(f: JoinFields, facts: AccountFacts, digest: Digest = credentialDigest): Promise<Record<string, string>> {
  const out: Record<string, string> = {
    pin_hash_hex: '',
    mot_de_passe_hash_hex: '',
    nouveau_sel_hex: '',
    nouveau_pin_hash_hex: '',
    nouveau_mdp_hash_hex: '',
  };
  const jobs: Promise<void>[] = [];
  jobs.push(digest(f.pin, facts.sel).then((d) => void (out.pin_hash_hex = d)));
  if (facts.aMotDePasse) jobs.push(digest(f.motDePasse, facts.sel).then((d) => void (out.mot_de_passe_hash_hex = d)));
  if (facts.premierAcces && /^\d{6}$/.test(f.newPin)) {
    const sel = newSalt();
    out.nouveau_sel_hex = sel;
    jobs.push(digest(f.newPin, sel).then((d) => void (out.nouveau_pin_hash_hex = d)));
    if (Array.from(f.newMdp).length >= 6) jobs.push(digest(f.newMdp, sel).then((d) => void (out.nouveau_mdp_hash_hex = d)));
  }
  await Promise.all(jobs);
  return out;
}

const encoder = new TextEncoder();

/** HMAC-SHA-256 of `message` keyed by the text `key` (its UTF-8 bytes), as lower-case hex. Plain JS: a phone's page has no crypto.subtle. */
export function hmacHex(key: string, message: string): string {
  return hex(hmac(sha256, encoder.encode(key), encoder.encode(message)));
}

/** The sign-in request's credential fields: the digests of the current credentials replaced by their proofs for `nonce`. */
export function signInProofs(digests: Record<string, string>, nonce: string): Record<string, string> {
  const { pin_hash_hex: pin = '', mot_de_passe_hash_hex: password = '', ...rest } = digests;
  return {
    ...rest,
    nonce,
    pin_preuve_hex: pin ? hmacHex(pin, nonce) : '',
    mot_de_passe_preuve_hex: password ? hmacHex(password, nonce) : '',
  };
}
