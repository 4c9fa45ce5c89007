// Settling a conflict on the principal device: the chosen copy is stored one version above both
// copies, so that sending it back to the other side replaces that side's copy without a conflict.
// Choosing a deleted side keeps the record deleted. When the stored row moved since the conflict
// was found (another pull, another tab), nothing is written: the conflict comes back refreshed.
import { storedSide } from '../domain/conflict';
import type { ModuleRecord } from '../domain/types';
import { randomUuid } from '../platform/crypto';
import { settleConflict } from '../store/source';
import { resolvedMessage, versionOf, type Conflict, type ConflictChoice } from './conflicts';

export function settledRecord(c: Conflict, choice: ConflictChoice, now: Date, opUuid: string = randomUuid()): ModuleRecord | null {
  const chosen = choice === 'local' ? c.local : c.distant;
  if (!chosen) return null;
  const v = Math.max(versionOf(c.local), versionOf(c.distant)) + 1;
  // A form's copy carries only the fields: the envelope of the stored row goes under it.
  return { ...storedSide(c), ...chosen, id: c.id, version_enregistrement: v, op_uuid: opUuid, modifie_le: now.toISOString() } as ModuleRecord;
}

export const MSG_CONFLICT_MOVED = 'Cette fiche a encore changé entre-temps : comparez à nouveau les deux versions.';

/** The stored row moved: the conflict to show instead, against the row as it is now. */
export class ConflictMoved extends Error {
  constructor(readonly refreshed: Conflict) {
    super(MSG_CONFLICT_MOVED);
  }
}

function expectedVersion(c: Conflict): number {
  if (typeof c.versionStockee === 'number') return c.versionStockee;
  const stored = storedSide(c);
  return stored ? versionOf(stored) : 0;
}

/** Stores the kept copy and journals the choice; returns the message for the team screen. */
export async function resolveConflict(c: Conflict, choice: ConflictChoice, user: string): Promise<string> {
  const kept = settledRecord(c, choice, new Date());
  const action = choice === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT';
  const out = await settleConflict(c.table, c.id, kept, expectedVersion(c), user || 'proprietaire', action);
  if (out.status === 'change') {
    const now = out.stored;
    const side = c.stocke ?? 'local';
    const refreshed: Conflict = { ...c, [side]: now, versionStockee: now ? versionOf(now) : 0 };
    throw new ConflictMoved(refreshed);
  }
  return resolvedMessage(c.id, choice);
}
