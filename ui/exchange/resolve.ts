// Settling a conflict on the principal device: the chosen copy is stored one version above both
// copies, so that sending it back to the other side replaces that side's copy without a conflict.
import type { ModuleRecord } from '../domain/types';
import { randomUuid } from '../platform/crypto';
import { writeResolution } from '../store/bulk';
import { resolvedMessage, versionOf, type Conflict, type ConflictChoice } from './conflicts';

export function settledRecord(c: Conflict, choice: ConflictChoice, now: Date, opUuid: string = randomUuid()): ModuleRecord {
  const v = Math.max(versionOf(c.local), versionOf(c.distant)) + 1;
  const chosen = choice === 'local' ? c.local : c.distant;
  return { ...chosen, id: c.id, version_enregistrement: v, op_uuid: opUuid, modifie_le: now.toISOString() } as ModuleRecord;
}

/** Stores the kept copy and journals the choice; returns the message for the team screen. */
export async function resolveConflict(c: Conflict, choice: ConflictChoice, user: string): Promise<string> {
  const kept = settledRecord(c, choice, new Date());
  await writeResolution(c.table, kept, user || 'proprietaire', choice === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT');
  return resolvedMessage(c.id, choice);
}
