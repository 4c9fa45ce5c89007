// The snapshot document the principal device publishes to the collaboration server: the
// operational rows of every module table (training rows never leave the device), the accounts,
// the invitations, the tombstones, the closed cash days (phones refuse an operator's change on a
// closed day, as this device does), the hotel day's settings (phones date their screens by the
// owner's day change and day close) and the organisation identity.
import { MODULES } from '../domain/catalogue';
import { PACKAGE_ID, PRODUCT_NAME, PRODUCT_VERSION } from '../domain/product';
import type { ModuleRecord, Tombstone } from '../domain/types';
import { mergeStructure, type Structure } from '../domain/identity';
import { readRows, readStoredCloses } from '../store/source';
import { readTombstones } from '../store/tombstones';
import { readParametre } from '../store/keyed';
import { STRUCTURE_KEY } from '../store/identity';
import { listAccounts, type Account } from '../access/accounts';
import { readInvitations, type Invitation } from '../access/invitations';
import type { Member } from './publication';
import type { PatchParts } from './pull';

export const PRODUCT = { app_nom: PRODUCT_NAME, app_version: PRODUCT_VERSION, identifiant_paquet: PACKAGE_ID } as const;

export interface SnapshotDocument {
  tables: Record<string, ModuleRecord[]>;
  comptes: Account[];
  invitations: Invitation[];
  tombstones: Tombstone[];
  /** The closed days of the hotel's books (one entry per day; training closes never leave the device). */
  clotures_caisse: unknown[];
  /** The hotel day's settings, when the shell gave a reader of them. */
  journee_hotel?: unknown;
  structure: Structure;
  app_nom: string;
  app_version: string;
  identifiant_paquet: string;
}

/** `expire_le_ms` from `expire_le` for records stored without it. */
export function withExpiryMs(list: readonly Invitation[]): Invitation[] {
  return list.map((inv) => {
    if (typeof inv.expire_le_ms === 'number' && Number.isFinite(inv.expire_le_ms)) return inv;
    const ms = Date.parse(String(inv.expire_le ?? ''));
    return { ...inv, expire_le_ms: Number.isFinite(ms) ? ms : 0 };
  });
}

export interface SnapshotFallbacks {
  /** The invitation list the shell holds, used when none is stored. */
  invitations: readonly Invitation[];
  /** The identity the shell holds, used when none is stored. */
  structure: Structure;
  /** The hotel day's settings as the front desk publishes them (the shell passes its reader in). */
  hotelDay?: () => Promise<unknown>;
}

async function invitationsOf(fallbacks: SnapshotFallbacks): Promise<Invitation[]> {
  const stored = await readInvitations();
  return withExpiryMs(stored.length > 0 ? stored : fallbacks.invitations);
}

async function structureOf(fallbacks: SnapshotFallbacks): Promise<Structure> {
  const stored = await readParametre(STRUCTURE_KEY);
  return stored === undefined ? fallbacks.structure : mergeStructure(stored);
}

export async function buildSnapshot(fallbacks: SnapshotFallbacks): Promise<SnapshotDocument> {
  const tables: Record<string, ModuleRecord[]> = {};
  for (const m of MODULES) tables[m.table] = [...(await readRows(m.table, false))];
  return {
    tables,
    comptes: await listAccounts(),
    invitations: await invitationsOf(fallbacks),
    tombstones: await readTombstones(),
    clotures_caisse: await readStoredCloses(),
    ...(fallbacks.hotelDay ? { journee_hotel: await fallbacks.hotelDay() } : {}),
    structure: await structureOf(fallbacks),
    ...PRODUCT,
  };
}

/**
 * The parts of a patch read from storage: the members asked for, as the whole snapshot has them,
 * and the tombstones of the records deleted. Neither depends on the number of records.
 */
export async function buildPatchParts(fallbacks: SnapshotFallbacks, members: ReadonlySet<Member>, deleted: ReadonlyArray<Pick<Tombstone, 'table' | 'id'>>): Promise<PatchParts> {
  const out: PatchParts = { members: {}, tombstones: [] };
  if (members.has('comptes')) out.members.comptes = await listAccounts();
  if (members.has('invitations')) out.members.invitations = await invitationsOf(fallbacks);
  if (members.has('structure')) out.members.structure = await structureOf(fallbacks);
  if (members.has('clotures_caisse')) out.members.clotures_caisse = await readStoredCloses();
  if (members.has('journee_hotel') && fallbacks.hotelDay) out.members.journee_hotel = await fallbacks.hotelDay();
  if (deleted.length > 0) {
    const wanted = new Set(deleted.map((d) => `${d.table}\u0000${d.id}`));
    out.tombstones = (await readTombstones()).filter((t) => wanted.has(`${t.table}\u0000${t.id}`));
  }
  return out;
}
