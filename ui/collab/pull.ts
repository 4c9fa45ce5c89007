// One pull cycle of the principal device: take the changes the collaboration server accepted,
// write each through the write path under the collaborator's identifier, store the account and
// invitation copies, then confirm all of it with the next pull so the server can let it go.
import type { ModuleRecord } from '../domain/types';
import { parsePull, type PullDocument } from './serverStatus';

export interface PullDeps {
  invoke(cmd: string, args: Record<string, unknown>): Promise<string | null>;
  upsert(table: string, record: ModuleRecord, user: string): Promise<unknown>;
  remove(table: string, id: string, user: string): Promise<unknown>;
  storeAccounts(list: unknown[]): Promise<void>;
  storeInvitations(list: unknown[]): Promise<void>;
}

/** What the next pull confirms: written entries and the sequence of the stored copies. */
export interface PullMemory {
  confirmes: string[];
  majConfirmee?: number;
}

export interface PullResult {
  doc: PullDocument;
  /** Records written (upserts and deletions). */
  written: number;
  accountsChanged: boolean;
  invitationsChanged: boolean;
  next: PullMemory;
}

/**
 * Runs the pull and applies it. A write that fails stops the cycle (the error propagates) and
 * what was not written stays unconfirmed, so the server hands it again.
 */
export async function pullAndApply(deps: PullDeps, memory: PullMemory): Promise<PullResult> {
  const args: Record<string, unknown> = { confirmes: memory.confirmes };
  if (memory.majConfirmee !== undefined) args.maj_confirmee = memory.majConfirmee;
  const doc = parsePull(await deps.invoke('tirer_mutations_wifi', args));
  const confirmes: string[] = [];
  let written = 0;
  for (const m of doc.mutations) {
    const user = m.utilisateur || 'collab_wifi';
    if (m.type === 'upsert' && m.record && typeof m.record === 'object' && m.table) {
      await deps.upsert(m.table, { ...m.record, op_uuid: m.record.op_uuid || m.op_uuid }, user);
      written++;
    } else if (m.type === 'delete' && typeof m.id === 'string' && m.table) {
      await deps.remove(m.table, m.id, user);
      written++;
    }
    // Other entries are skipped, and confirmed too: they would come back forever otherwise.
    confirmes.push(m.op_uuid);
  }
  let accountsChanged = false;
  let invitationsChanged = false;
  if (doc.comptes_maj && doc.comptes_maj.length > 0) {
    await deps.storeAccounts(doc.comptes_maj);
    accountsChanged = true;
  }
  if (doc.invitations_maj) {
    await deps.storeInvitations(doc.invitations_maj);
    invitationsChanged = true;
  }
  return { doc, written, accountsChanged, invitationsChanged, next: { confirmes, majConfirmee: doc.maj_sequence } };
}
