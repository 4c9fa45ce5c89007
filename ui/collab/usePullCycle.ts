// The owner's 2-second pull cycle while the collaboration server runs (see PullCycle): apply what
// the phones sent and confirm it at once, then publish what changed as one patch. Record changes
// are heard from the store's one feed, whatever path wrote them; accounts, invitations and the
// identity come through `changed`.
import { useCallback, useEffect, useMemo, useRef } from 'preact/hooks';
import { hasHost, invoke } from '../platform/host';
import { applyPulledChange, onRecordChange } from '../store/source';
import { readInvitations, type Invitation } from '../access/invitations';
import { PullCycle, type CycleDeps, type PullResult } from './pull';
import { storeAccountCopies, storeInvitationCopies } from './storeCopies';
import type { ServerStatus } from './serverStatus';
import type { Member } from './publication';

export const PULL_PERIOD_MS = 2000;
/** A burst of record writes (an import, a front-desk step) is published once. */
const CHANGE_GATHER_MS = 250;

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
  /** The stored parts of a patch (members, tombstones). */
  patchParts: NonNullable<CycleDeps['patchParts']>;
  /** Records changed: recount the dashboard. */
  recount: () => Promise<void> | void;
  /** Accounts changed by a pull: reload the list. */
  reloadAccounts: () => void;
}

export function usePullCycle(inputs: PullCycleInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;

  const cycle = useMemo(() => {
    const running = () => latest.current.statusRef.current.actif && hasHost();
    const pulled = async (r: PullResult) => {
      const i = latest.current;
      if (r.accountsChanged) i.reloadAccounts();
      if (r.invitationsChanged) i.setInvitations(await readInvitations());
      // Open lists follow through the tables in memory, which every write patches.
      if (r.outcomes.ecrit > 0) await i.recount();
      i.setStatus((s) => ({ ...s, sessions: r.doc.sessions ?? s.sessions, revision: r.doc.revision ?? s.revision }));
    };
    return new PullCycle(
      {
        invoke,
        apply: applyPulledChange,
        storeAccounts: storeAccountCopies,
        storeInvitations: storeInvitationCopies,
        running,
        snapshotText: () => latest.current.snapshotText(),
        patchParts: (members, deleted) => latest.current.patchParts(members, deleted),
      },
      pulled,
    );
  }, []);

  const pullNow = useCallback(() => cycle.run(), [cycle]);

  useEffect(() => {
    if (!inputs.enabled || !inputs.actif || !hasHost()) return;
    const timer = setInterval(() => void cycle.run(), PULL_PERIOD_MS);
    return () => clearInterval(timer);
  }, [inputs.enabled, inputs.actif, cycle]);

  // Every committed record change marks the snapshot out of date. Writes made by a run itself are
  // published by that run; others start a run shortly, so phones see them without waiting.
  useEffect(() => {
    if (!inputs.enabled) return;
    let gather: ReturnType<typeof setTimeout> | null = null;
    const stop = onRecordChange((change) => {
      if (!cycle.recordChanged(change) || cycle.busy || gather !== null) return;
      if (!latest.current.statusRef.current.actif) return;
      gather = setTimeout(() => {
        gather = null;
        void cycle.run();
      }, CHANGE_GATHER_MS);
    });
    return () => {
      stop();
      if (gather !== null) clearTimeout(gather);
    };
  }, [inputs.enabled, cycle]);

  /** Accounts, invitations or identity changed (or the members named): publish now while the server runs (after a pull). */
  const changed = useCallback((...members: Member[]) => {
    cycle.memberChanged(...(members.length > 0 ? members : (['comptes', 'invitations', 'structure'] as const)));
    if (latest.current.statusRef.current.actif) void cycle.run();
  }, [cycle]);

  /** The last pull before the server stops: apply and confirm what the phones sent. */
  const lastPull = useCallback(() => cycle.lastPull(), [cycle]);

  /** The server starts with a fresh snapshot: no publication is due. */
  const starting = useCallback(() => cycle.snapshotHandedOver(), [cycle]);

  /** The server was found running at start-up: what it holds is unknown, the next publication is whole. */
  const foundRunning = useCallback(() => cycle.markUnpublished(), [cycle]);

  return { publish: changed, pullNow, changed, lastPull, starting, foundRunning };
}
