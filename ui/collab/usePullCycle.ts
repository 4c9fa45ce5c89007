// The owner's 2-second pull cycle while the collaboration server runs: apply what the phones
// sent, then publish a fresh snapshot when something changed.
import { useCallback, useEffect, useRef } from 'preact/hooks';
import { hasHost, invoke } from '../platform/host';
import { upsertRecord, deleteRecords } from '../store/records';
import { readInvitations, type Invitation } from '../access/invitations';
import { pullAndApply, type PullMemory } from './pull';
import { storeAccountCopies, storeInvitationCopies } from './storeCopies';
import type { ServerStatus } from './serverStatus';

export const PULL_PERIOD_MS = 2000;

export interface PullCycleInputs {
  /** Principal device, start-up done. */
  enabled: boolean;
  /** The server runs (the status as rendered). */
  actif: boolean;
  statusRef: { current: ServerStatus };
  setStatus: (update: (s: ServerStatus) => ServerStatus) => void;
  setInvitations: (list: Invitation[]) => void;
  /** The snapshot the server hands to phones, as JSON. */
  snapshotText: () => Promise<string>;
  /** Records changed: recount the dashboard. */
  recount: () => Promise<void> | void;
  /** Accounts changed by a pull: reload the list. */
  reloadAccounts: () => void;
}

export function usePullCycle(inputs: PullCycleInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;
  const pulling = useRef(false);
  /** A local change not yet published. */
  const unpublished = useRef(false);
  const memory = useRef<PullMemory>({ confirmes: [] });
  const running = () => latest.current.statusRef.current.actif && hasHost();

  const publish = useCallback(async () => {
    if (!running()) return;
    try {
      await invoke('maj_snapshot_wifi', { snapshotJson: await latest.current.snapshotText() });
    } catch {
      // The next change or pull publishes again.
    }
  }, []);

  const pullNow = useCallback(async () => {
    if (pulling.current || !running()) return;
    pulling.current = true;
    const i = latest.current;
    try {
      const r = await pullAndApply(
        {
          invoke,
          upsert: (table, record, user) => upsertRecord(table, record, user, false),
          remove: (table, id, user) => deleteRecords(table, [id], user),
          storeAccounts: storeAccountCopies,
          storeInvitations: storeInvitationCopies,
        },
        memory.current,
      );
      memory.current = r.next;
      if (r.accountsChanged) latest.current.reloadAccounts();
      if (r.invitationsChanged) i.setInvitations(await readInvitations());
      // Open lists follow through the tables in memory, which every write patches.
      if (r.written > 0) await latest.current.recount();
      i.setStatus((s) => ({
        ...s,
        sessions: r.doc.sessions ?? s.sessions,
        revision: r.doc.revision ?? s.revision,
      }));
      // An unchanged snapshot is not republished: each publication raises the revision, which
      // makes every phone reload its tables, and building it reads every table.
      if (unpublished.current || r.written > 0 || r.accountsChanged || r.invitationsChanged) {
        unpublished.current = false;
        await publish();
      }
    } catch {
      // Silent: the next cycle retries; what was not written stays unconfirmed on the server.
    } finally {
      pulling.current = false;
    }
  }, [publish]);

  useEffect(() => {
    if (!inputs.enabled || !inputs.actif || !hasHost()) return;
    const timer = setInterval(() => void pullNow(), PULL_PERIOD_MS);
    return () => clearInterval(timer);
  }, [inputs.enabled, inputs.actif, pullNow]);

  /** Local data, accounts or identity changed: pull (which publishes) while the server runs. */
  const changed = useCallback(() => {
    if (!latest.current.statusRef.current.actif) return;
    unpublished.current = true;
    void pullNow();
  }, [pullNow]);

  return { publish, pullNow, changed };
}
