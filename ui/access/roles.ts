// Roles and what they allow. The role alone decides the rights; anything unexpected (a missing
// account, a value written by a newer version, a typo) falls back to read-only.

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

export interface Permissions {
  canWrite: boolean;
  canDelete: boolean;
  canManageTeam: boolean;
  canManageSettings: boolean;
  canViewAudit: boolean;
}

const READER: Permissions = Object.freeze({
  canWrite: false,
  canDelete: false,
  canManageTeam: false,
  canManageSettings: false,
  canViewAudit: false,
});

/** The five flags of a role; any value other than the three known writers gets the reader set. */
export function permissionsFor(role: unknown): Permissions {
  switch (role) {
    case 'proprietaire':
      return { canWrite: true, canDelete: true, canManageTeam: true, canManageSettings: true, canViewAudit: true };
    case 'gestionnaire':
      return { canWrite: true, canDelete: true, canManageTeam: false, canManageSettings: false, canViewAudit: true };
    case 'operateur':
      return { canWrite: true, canDelete: false, canManageTeam: false, canManageSettings: false, canViewAudit: false };
    default:
      return { ...READER };
  }
}

export function roleLabel(role: unknown): string {
  switch (role) {
    case 'proprietaire':
      return 'Propriétaire';
    case 'gestionnaire':
      return 'Gestionnaire';
    case 'operateur':
      return 'Opérateur';
    default:
      return 'Lecteur';
  }
}

/** Roles the owner may give a collaborator, with the labels of the creation form. */
export const COLLABORATOR_ROLES: readonly { value: Exclude<Role, 'proprietaire'>; label: string }[] = [
  { value: 'gestionnaire', label: 'Gestionnaire (écriture + suppression + audit)' },
  { value: 'operateur', label: 'Opérateur (saisie, sans suppression)' },
  { value: 'lecteur', label: 'Lecteur (consultation seule)' },
];

export const DEFAULT_COLLABORATOR_ROLE: Exclude<Role, 'proprietaire'> = 'operateur';

export function isCollaboratorRole(value: unknown): value is Exclude<Role, 'proprietaire'> {
  return value === 'gestionnaire' || value === 'operateur' || value === 'lecteur';
}
