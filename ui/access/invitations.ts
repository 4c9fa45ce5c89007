// Fifteen-minute invitations for collaborators. The list lives in the `meta` entry
// "invitations_equipe", newest first, never more than 30 records; the collaboration server
// receives it with each snapshot and updates the status of the codes it sees used.
import { readMeta, writeMeta } from '../store/keyed';
import type { Account } from './accounts';

export const INVITATIONS_KEY = 'invitations_equipe';
export const INVITATION_TTL_MS = 900_000;
export const MAX_INVITATIONS = 30;
export const JOIN_PATH = '/rejoindre-equipe';

export type InvitationStatus = 'active' | 'reservee' | 'consommee' | 'expiree' | 'annulee';

export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  statut: InvitationStatus | string;
}

function secureUint32(): number {
  const out = new Uint32Array(1);
  globalThis.crypto.getRandomValues(out);
  return out[0];
}

/** Six decimal digits: a secure 32-bit value modulo 1 000 000, zero-padded. */
export function invitationCode(random32: number = secureUint32()): string {
  return String((random32 >>> 0) % 1_000_000).padStart(6, '0');
}

/** Join link for a code: the base without its trailing "/", then the join path and the code. */
export function joinLink(base: string, code: string): string {
  return `${base.replace(/\/+$/, '')}${JOIN_PATH}?invite=${code}`;
}

/** The collaboration server's address while it runs and has one, otherwise the page's own origin. */
export function linkBase(server?: { actif?: boolean; url_base?: string } | null): string {
  if (server?.actif && server.url_base) return server.url_base;
  try {
    return globalThis.location?.origin ?? '';
  } catch {
    return '';
  }
}

export function buildInvitation(
  account: Pick<Account, 'id' | 'identifiant' | 'nom_complet' | 'telephone_whatsapp'>,
  base: string,
  now: number = Date.now(),
  code: string = invitationCode(),
): Invitation {
  const expires = now + INVITATION_TTL_MS;
  return {
    code,
    collaborateur_id: account.id,
    identifiant: account.identifiant,
    nom_complet: account.nom_complet,
    telephone_whatsapp: account.telephone_whatsapp ?? '',
    lien_local: joinLink(base, code),
    cree_le: new Date(now).toISOString(),
    expire_le: new Date(expires).toISOString(),
    expire_le_ms: expires,
    statut: 'active',
  };
}

/** The new record first, then the list, keeping the first 30. */
export function prependInvitation(list: readonly Invitation[], invitation: Invitation): Invitation[] {
  return [invitation, ...list].slice(0, MAX_INVITATIONS);
}

/** A stored value as an invitation list; anything unreadable reads as empty. */
export function invitationListOf(valeur: unknown): Invitation[] {
  return Array.isArray(valeur) ? (valeur.filter((x) => x && typeof x === 'object' && !Array.isArray(x)) as Invitation[]) : [];
}

export async function readInvitations(): Promise<Invitation[]> {
  return invitationListOf(await readMeta(INVITATIONS_KEY));
}

export async function storeInvitations(list: readonly Invitation[]): Promise<void> {
  await writeMeta(INVITATIONS_KEY, list.slice(0, MAX_INVITATIONS));
}

/** Puts a record first in the stored list and returns the new list. */
export async function addInvitation(invitation: Invitation): Promise<Invitation[]> {
  const list = prependInvitation(await readInvitations(), invitation);
  await storeInvitations(list);
  return list;
}
