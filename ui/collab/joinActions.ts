// The join screen's two requests, apart from the screen: each answers what to show next. Network
// failures are thrown; the screen words them.
import { deviceLabel, fetchSalt, redeemInvitation, signIn, type Fetcher, type Json } from './api';
import { firstAccessProblem, signInDigests, signInProofs, type AccountFacts, type JoinFields } from './joinFlow';
import { credentialDigest } from '../access/digest';

type Refused = { error: string };

export interface RedeemedInvitation {
  identifiant: string;
  facts: AccountFacts;
  /** The collaborator's full name, or the identifier when the server gave none. */
  name: string;
  info: string;
}

/** Exchanges a well-formed 6-digit code for the account it invites. */
export async function redeemCode(typed: string, fetcher?: Fetcher): Promise<RedeemedInvitation | Refused> {
  const a = await redeemInvitation(typed, deviceLabel(), fetcher);
  if (a.ok !== true || typeof a.identifiant !== 'string' || typeof a.sel_hex !== 'string') {
    return { error: typeof a.erreur === 'string' ? a.erreur : "Code d'invitation refusé par l'appareil maître." };
  }
  const name = typeof a.nom_complet === 'string' && a.nom_complet ? a.nom_complet : a.identifiant;
  return {
    identifiant: a.identifiant,
    facts: { sel: a.sel_hex, aMotDePasse: a.a_mot_de_passe === true, premierAcces: a.premier_acces === true },
    name,
    info:
      a.premier_acces === true
        ? `Invitation validée pour ${name}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
        : `Invitation validée pour ${name}. Saisissez vos identifiants.`,
  };
}

export interface LoginRequest {
  /** Trimmed and lower-cased. */
  identifiant: string;
  fields: JoinFields;
  /** What is known of the account (from the invitation or an earlier salt request), or null. */
  facts: AccountFacts | null;
  /** The redeemed invitation code, or "". */
  redeemed: string;
  fetcher?: Fetcher;
  /** The account's facts were just fetched: the form shows its fields from now on. */
  onFacts: (facts: AccountFacts) => void;
}

/** Fetches the salt when unknown, checks the form against the account, then signs in. */
export async function collaboratorLogin(r: LoginRequest): Promise<{ answer: Json } | Refused> {
  const { fields } = r;
  let known = r.facts;
  if (!known) {
    const s = await fetchSalt(r.identifiant, r.fetcher);
    if (s.ok !== true || typeof s.sel_hex !== 'string') {
      return { error: typeof s.erreur === 'string' ? s.erreur : "Compte collaborateur introuvable sur l'appareil maître." };
    }
    known = { sel: s.sel_hex, aMotDePasse: s.a_mot_de_passe === true, premierAcces: s.premier_acces === true };
    r.onFacts(known);
    if (known.premierAcces && (!fields.newMdp || !fields.newPin)) {
      return { error: 'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.' };
    }
  }
  if (known.aMotDePasse && !fields.motDePasse) return { error: 'Saisissez votre mot de passe.' };
  if (known.premierAcces) {
    const problem = firstAccessProblem(fields, known);
    if (problem) return { error: problem };
  }
  const digests = await signInDigests(fields, known, credentialDigest);
  // A nonce of its own for this attempt, asked once the slow digests are done: it lives two minutes.
  const fresh = await fetchSalt(r.identifiant, r.fetcher);
  if (typeof fresh.nonce !== 'string' || !fresh.nonce) {
    return { error: typeof fresh.erreur === 'string' ? fresh.erreur : "Connexion refusée par l'appareil maître." };
  }
  const credentials = signInProofs(digests, fresh.nonce);
  const answer = await signIn({ identifiant: r.identifiant, ...credentials, code_invite: r.redeemed, device_label: deviceLabel() }, r.fetcher);
  if (answer.ok !== true || typeof answer.token !== 'string' || !answer.compte) {
    return { error: typeof answer.erreur === 'string' ? answer.erreur : "Connexion refusée par l'appareil maître." };
  }
  return { answer };
}
