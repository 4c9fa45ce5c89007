// The snapshot document the principal device publishes to the collaboration server: the
// operational rows of every module table (training rows never leave the device), the accounts,
// the invitations, the tombstones, the closed cash days (phones refuse an operator's change on a
// closed day, as this device does) and the organisation identity.
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord, Tombstone } from '../domain/types';
import { mergeStructure, type Structure } from '../domain/identity';
import { readRows, readStoredCloses } from '../store/source';
import { readTombstones } from '../store/tombstones';
import { readParametre } from '../store/keyed';
import { STRUCTURE_KEY } from '../store/identity';
import { listAccounts, type Account } from '../access/accounts';
import { readInvitations, type Invitation } from '../access/invitations';

export const PRODUCT = { app_nom: 'ORVELA Norvane', app_version: '1.0.1', identifiant_paquet: 'com.orvela.norvane' } as const;

export interface SnapshotDocument {
  tables: Record<string, ModuleRecord[]>;
  comptes: Account[];
  invitations: Invitation[];
  tombstones: Tombstone[];
  /** The closed days of the hotel's books (one entry per day; training closes never leave the device). */
  clotures_caisse: unknown[];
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
}

export async function buildSnapshot(fallbacks: SnapshotFallbacks): Promise<SnapshotDocument> {
  const tables: Record<string, ModuleRecord[]> = {};
  for (const m of MODULES) tables[m.table] = [...(await readRows(m.table, false))];
  const stored = await readInvitations();
  const storedStructure = await readParametre(STRUCTURE_KEY);
  const closes = await readStoredCloses();
  return {
    tables,
    comptes: await listAccounts(),
    invitations: withExpiryMs(stored.length > 0 ? stored : fallbacks.invitations),
    tombstones: await readTombstones(),
    clotures_caisse: closes,
    structure: storedStructure === undefined ? fallbacks.structure : mergeStructure(storedStructure),
    ...PRODUCT,
  };
}
