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

// Where a status goes: a code is reserved, then used, expired or cancelled, never the other way.
const STATUS_RANK: Readonly<Record<string, number>> = { active: 0, reservee: 1, consommee: 2, expiree: 2, annulee: 2 };
const rankOf = (statut: unknown): number => STATUS_RANK[String(statut)] ?? 0;

/**
 * The fields the collaboration server sets on an invitation (when a code is reserved, used or
 * found expired); every other field is the owner's.
 */
export const SERVER_INVITATION_FIELDS: readonly (keyof Invitation)[] = ['statut'];

/**
 * The owner's list with the server's copy folded in, by `code`. The server's copy is the list as
 * last published: an invitation created here since then is not in it and stays. For a code on
 * both sides the server's status fields are taken, unless they would move the status back (a code
 * used or cancelled here before the server heard of it). Codes only the server holds go after
 * the owner's, within the usual 30.
 */
export function mergeInvitationCopies(local: readonly Invitation[], server: readonly Invitation[]): Invitation[] {
  const fromServer = new Map<string, Invitation>();
  for (const inv of server) if (typeof inv.code === 'string' && !fromServer.has(inv.code)) fromServer.set(inv.code, inv);
  const known = new Set<string>();
  const merged = local.map((mine) => {
    known.add(mine.code);
    const theirs = fromServer.get(mine.code);
    if (!theirs || rankOf(theirs.statut) < rankOf(mine.statut)) return mine;
    const next: Invitation = { ...mine };
    for (const k of SERVER_INVITATION_FIELDS) if (theirs[k] !== undefined) (next as unknown as Record<string, unknown>)[k] = theirs[k];
    return next;
  });
  const extra = [...fromServer.values()].filter((inv) => !known.has(inv.code));
  return [...merged, ...extra].slice(0, MAX_INVITATIONS);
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
