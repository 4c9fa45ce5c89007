// Accounts of the principal device: rows of `comptes`. Credentials are kept only as digests with
// the account's salt. Accounts are never deleted, renamed or given another role; revocation
// only clears `actif`.
import { insertAccount, insertFirstAccount, readAccount, readAccounts, updateAccount } from '../store/accounts';
import { STRUCTURE_KEY } from '../store/identity';
import { randomUuid } from '../platform/crypto';
import type { Structure } from '../domain/identity';
import { credentialDigest, isValidPassword, isValidPin, newSalt, PIN_MISMATCH_MESSAGE } from './digest';
import { buildInvitation, invitationListOf, INVITATIONS_KEY, prependInvitation, type Invitation } from './invitations';
import { isCollaboratorRole, DEFAULT_COLLABORATOR_ROLE, type Role } from './roles';

export interface Account {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: Role | string;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le: string;
}

export const ACCOUNT_MESSAGES = {
  champsRequis:
    "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
  identifiantExistant: 'Cet identifiant existe déjà sur cet appareil.',
  proprietaireExistant: 'Un compte Propriétaire existe déjà sur cet appareil.',
} as const;

export function creationMessage(code: string): string {
  return `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`;
}

export function toggleMessage(identifiant: string, actif: boolean): string {
  return actif ? `Compte ${identifiant} réactivé.` : `Accès de ${identifiant} révoqué immédiatement.`;
}

/** Every identifier comparison ignores case and surrounding spaces. */
export function normalizeIdentifier(identifiant: string): string {
  return identifiant.trim().toLowerCase();
}

export function findByIdentifier(accounts: readonly Account[], identifiant: string): Account | undefined {
  const wanted = normalizeIdentifier(identifiant);
  return accounts.find((a) => normalizeIdentifier(String(a.identifiant ?? '')) === wanted);
}

/** All accounts in the order of their `id`. */
export function listAccounts(): Promise<Account[]> {
  return readAccounts<Account>();
}

/** Who an administrative action is journalled under. */
function actor(identifiant: string | null | undefined): string {
  return identifiant || 'proprietaire';
}

export interface CollaboratorForm {
  nomComplet: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  /** The initial PIN typed a second time. */
  confirmationPin: string;
  role: string;
  telephone: string;
}

export function validateCollaboratorForm(form: CollaboratorForm): string | null {
  if (!form.nomComplet.trim() || !form.identifiant.trim() || !isValidPassword(form.motDePasse) || !isValidPin(form.pin)) {
    return ACCOUNT_MESSAGES.champsRequis;
  }
  if (form.confirmationPin !== form.pin) return PIN_MISMATCH_MESSAGE;
  return null;
}

export type CreateResult =
  | { ok: true; account: Account; invitation: Invitation; invitations: Invitation[]; message: string }
  | { ok: false; message: string };

export interface CreateContext {
  /** `identifiant` of the signed-in account (journal user). */
  utilisateur: string | null | undefined;
  /** Base of the join link (server address while it runs, else the page origin). */
  lienBase: string;
  now?: number;
}

/**
 * Creates a collaborator from the team form, then its 15-minute invitation, then the journal
 * entry. Validation failures change nothing and come back as the message to show.
 */
export async function createAccount(form: CollaboratorForm, ctx: CreateContext): Promise<CreateResult> {
  const invalid = validateCollaboratorForm(form);
  if (invalid) return { ok: false, message: invalid };
  const identifiant = normalizeIdentifier(form.identifiant);
  // Checked before the (slow) derivations so a duplicate is refused at once; checked again below
  // inside the write transaction so two creations in flight cannot both pass.
  if (findByIdentifier(await listAccounts(), identifiant)) return { ok: false, message: ACCOUNT_MESSAGES.identifiantExistant };

  const sel = newSalt();
  const [pinHash, passwordHash] = await Promise.all([credentialDigest(form.pin, sel), credentialDigest(form.motDePasse, sel)]);
  const now = ctx.now ?? Date.now();
  const account: Account = {
    id: randomUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: form.nomComplet.trim(),
    role: isCollaboratorRole(form.role) ? form.role : DEFAULT_COLLABORATOR_ROLE,
    sel_hex: sel,
    pin_hash_hex: pinHash,
    mot_de_passe_hash_hex: passwordHash,
    actif: true,
    premier_acces: true,
    telephone_whatsapp: form.telephone.trim(),
    cree_le: new Date(now).toISOString(),
  };

  const invitation = buildInvitation(account, ctx.lienBase, now);

  // Account, invitation list and journal entry are one change: all stored or none.
  const stored = await insertAccount<Account, Invitation[]>(
    account,
    (existing) => findByIdentifier(existing, identifiant) !== undefined,
    { cle: INVITATIONS_KEY, next: (valeur) => prependInvitation(invitationListOf(valeur), invitation) },
    { utilisateur: actor(ctx.utilisateur), action: 'AJOUT_COLLABORATEUR', cible: identifiant, details: account.role },
  );
  if (!stored) return { ok: false, message: ACCOUNT_MESSAGES.identifiantExistant };
  return { ok: true, account, invitation, invitations: stored.valeur, message: creationMessage(invitation.code) };
}

export type ToggleResult = { ok: true; account: Account; message: string } | { ok: false; message: string };

/**
 * Sets `actif` of a collaborator to the wanted value, reading the row inside the write
 * transaction so that a repeated request (a double click, a held key) finds the value already
 * set and changes and journals nothing. A change journals "REVOCATION_COLLAB" or
 * "REACTIVATION_COLLAB". The owner account is never changed.
 */
export function setAccountActive(id: string, actif: boolean, utilisateur: string | null | undefined): Promise<ToggleResult> {
  return updateAccount<Account, ToggleResult>(id, (row) => {
    if (!row || row.role === 'proprietaire') {
      return { result: { ok: false, message: row ? 'Le compte Propriétaire ne peut pas être révoqué.' : 'Compte introuvable.' } };
    }
    if ((row.actif === true) === actif) {
      return { result: { ok: true, account: row, message: toggleMessage(row.identifiant, actif) } };
    }
    const account: Account = { ...row, actif };
    return {
      put: account,
      line: {
        utilisateur: actor(utilisateur),
        action: actif ? 'REACTIVATION_COLLAB' : 'REVOCATION_COLLAB',
        cible: account.identifiant,
        details: String(account.role),
      },
      result: { ok: true, account, message: toggleMessage(account.identifiant, actif) },
    };
  });
}

/**
 * The owner account made by the first-run set-up, then the organisation identity, then the
 * "INITIALISATION" journal entry. Refused when any account already exists: there is exactly one
 * owner, and a second window finishing the set-up must not create another.
 */
export async function createOwner(identifiantSaisi: string, pin: string, structure: Structure, now = Date.now()): Promise<Account> {
  const identifiant = identifiantSaisi.trim();
  const sel = newSalt();
  const pinHash = await credentialDigest(pin, sel);
  const account: Account = {
    id: randomUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: structure.signataireNom || identifiant,
    role: 'proprietaire',
    sel_hex: sel,
    pin_hash_hex: pinHash,
    actif: true,
    cree_le: new Date(now).toISOString(),
  };
  const stored = await insertFirstAccount(
    account,
    { cle: STRUCTURE_KEY, valeur: structure },
    { utilisateur: identifiant, action: 'INITIALISATION', cible: 'appareil_maitre', details: structure.nomOrganisme },
  );
  if (!stored) throw new Error(ACCOUNT_MESSAGES.proprietaireExistant);
  return account;
}
