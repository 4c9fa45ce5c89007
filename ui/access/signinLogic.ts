// Sign-in on the principal device: which account, and whether the PIN matches its digest.
// A wrong PIN is not counted and causes no delay.
import type { Account } from './accounts';
import { credentialDigest, digestsEqual, isValidPin } from './digest';


export const SIGNIN_MESSAGES = {
  identifiantRequis: 'Sélectionnez ou saisissez votre identifiant.',
  pinRequis: 'Saisissez votre code PIN personnel à 6 chiffres.',
  introuvable: 'Identifiant introuvable sur cet appareil.',
  revoque: 'Ce compte a été révoqué par le Propriétaire.',
  pinIncorrect: 'Code PIN incorrect. Veuillez réessayer.',
  lectureImpossible: "Les comptes de cet appareil n'ont pas pu être lus. Veuillez réessayer.",
} as const;

export const DEFAULT_SIGNIN_SUBTITLE = 'Session verrouillée — Déverrouillage local par PIN';

/** Accounts offered in the account list: the active ones, in `id` order. */
export function activeAccounts(accounts: readonly Account[]): Account[] {
  return accounts.filter((a) => a.actif === true);
}

/** Preselected identifier: the first active account's, else the first account's, else empty. */
export function preselectedIdentifier(accounts: readonly Account[]): string {
  return (activeAccounts(accounts)[0] ?? accounts[0])?.identifiant ?? '';
}

/** The checks that need no digest: the account to verify, or the message to show. */
export function findSignInAccount(
  accounts: readonly Account[],
  typed: string,
  pin: string,
): { account: Account; message?: undefined } | { account?: undefined; message: string } {
  const name = typed.trim().toLowerCase();
  if (!name) return { message: SIGNIN_MESSAGES.identifiantRequis };
  if (!isValidPin(pin)) return { message: SIGNIN_MESSAGES.pinRequis };
  const account = accounts.find((a) => String(a.identifiant ?? '').toLowerCase() === name);
  if (!account) return { message: SIGNIN_MESSAGES.introuvable };
  if (account.actif !== true) return { message: SIGNIN_MESSAGES.revoque };
  return { account };
}

export async function pinMatches(account: Account, pin: string): Promise<boolean> {
  if (typeof account.sel_hex !== 'string' || typeof account.pin_hash_hex !== 'string') return false;
  try {
    return digestsEqual(await credentialDigest(pin, account.sel_hex), account.pin_hash_hex.toLowerCase());
  } catch {
    // A damaged salt cannot verify anything.
    return false;
  }
}

/** Status text under the PIN dots. */
export function pinStatus(length: number, checking: boolean): string {
  if (checking) return 'Vérification sécurisée…';
  if (length <= 0) return 'Saisissez vos 6 chiffres';
  if (length < 6) return `${length} / 6 chiffres saisis`;
  return 'PIN complet — prêt à déverrouiller';
}
