// The principal device's side of the pull: take the changes the collaboration server accepted,
// apply each through the store's door (which checks its base version and remembers its
// op_uuid), store the account and invitation copies, and confirm all of it with an immediate
// second pull so the server lets it go at once; then publish a fresh snapshot when anything the
// snapshot holds changed.
import type { PulledChange, PulledOutcome, TableChange } from '../store/source';
import { parsePull, type MutationRecord, type PullDocument } from './serverStatus';

export interface PullDeps {
  invoke(cmd: string, args: Record<string, unknown>): Promise<string | null>;
  /** Applies one change a phone sent (the store's `applyPulledChange`). */
  apply(change: PulledChange): Promise<PulledOutcome>;
  storeAccounts(list: unknown[]): Promise<void>;
  storeInvitations(list: unknown[]): Promise<void>;
}

/** What the next pull confirms: applied entries and the sequence of the stored copies. */
export interface PullMemory {
  confirmes: string[];
  majConfirmee?: number;
}

export interface PullResult {
  /** The last document the server returned (sessions, revision). */
  doc: PullDocument;
  /** How many changes ended each way. */
  outcomes: Record<PulledOutcome, number>;
  accountsChanged: boolean;
  invitationsChanged: boolean;
  /** Calls to the server. */
  pulls: number;
  /** Still to confirm: empty unless the pulls stopped at the bound with something new. */
  next: PullMemory;
}

/** Pulls in one cycle at most: a server that keeps receiving changes is not followed forever. */
export const MAX_PULLS = 8;

function changeOf(m: MutationRecord): PulledChange {
  const base = (m as { base_version?: unknown }).base_version;
  return {
    op_uuid: m.op_uuid,
    type: m.type,
    table: m.table,
    record: m.record,
    id: m.id,
    base_version: typeof base === 'number' && Number.isFinite(base) ? base : undefined,
    utilisateur: m.utilisateur,
  };
}

/**
 * Pulls, applies, and pulls again at once with what it applied, while the server hands out
 * anything new (bounded). Every applied change is confirmed, whatever its outcome: one already
 * applied, refused as a conflict (kept here until settled) or not understood would otherwise come
 * back forever. A write that fails stops the cycle (the error propagates) and what was not
 * applied stays unconfirmed, so the server hands it again.
 */
export async function pullAndApply(deps: PullDeps, memory: PullMemory): Promise<PullResult> {
  const outcomes: Record<PulledOutcome, number> = { ecrit: 0, deja: 0, conflit: 0, ignore: 0 };
  const seen = new Set<string>();
  let accountsChanged = false;
  let invitationsChanged = false;
  let pending: PullMemory = memory;
  let pulls = 0;
  for (;;) {
    const args: Record<string, unknown> = { confirmes: pending.confirmes };
    if (pending.majConfirmee !== undefined) args.maj_confirmee = pending.majConfirmee;
    const doc = parsePull(await deps.invoke('tirer_mutations_wifi', args));
    pulls++;
    let fresh = false;
    const confirmes: string[] = [];
    for (const m of doc.mutations) {
      // Handed again within this cycle (its confirmation did not take): confirmed again only.
      if (!seen.has(m.op_uuid)) {
        fresh = true;
        seen.add(m.op_uuid);
        outcomes[await deps.apply(changeOf(m))]++;
      }
      confirmes.push(m.op_uuid);
    }
    const copies = doc.comptes_maj !== null || doc.invitations_maj !== null;
    if (copies && doc.maj_sequence !== pending.majConfirmee) fresh = true;
    if (doc.comptes_maj && doc.comptes_maj.length > 0) {
      await deps.storeAccounts(doc.comptes_maj);
      accountsChanged = true;
    }
    if (doc.invitations_maj) {
      await deps.storeInvitations(doc.invitations_maj);
      invitationsChanged = true;
    }
    pending = { confirmes, majConfirmee: copies ? doc.maj_sequence : undefined };
    if (!fresh || pulls >= MAX_PULLS) return { doc, outcomes, accountsChanged, invitationsChanged, pulls, next: pending };
  }
}

export interface CycleDeps extends PullDeps {
  /** The server runs and a host answers. */
  running(): boolean;
  /** The snapshot the server hands to phones, as JSON. */
  snapshotText(): Promise<string>;
}

/**
 * The owner's pull cycle: one run at a time, each a pull (apply and confirm) then a publication
 * when the snapshot is out of date. Anything the snapshot holds that changed here marks it
 * unpublished; a publication that fails leaves it so, and the next run tries again.
 */
export class PullCycle {
  private memory: PullMemory = { confirmes: [] };
  private stale = false;
  private queue: Promise<unknown> = Promise.resolve();
  private waiting: Promise<void> | null = null;
  private active = 0;

  constructor(
    private readonly deps: CycleDeps,
    /** After each pull that went through: what the screens follow (lists, sessions). */
    private readonly pulled: (r: PullResult) => Promise<void> | void = () => undefined,
  ) {}

  /** True while a run or the last pull is under way. */
  get busy(): boolean {
    return this.active > 0;
  }

  /** The snapshot the server holds is out of date. */
  get unpublished(): boolean {
    return this.stale;
  }

  markUnpublished(): void {
    this.stale = true;
  }

  /** A snapshot is being handed over another way (the server's start): nothing is out of date. */
  snapshotHandedOver(): void {
    this.stale = false;
  }

  /**
   * A committed change from the store's feed. Training rows never leave the device, so a change
   * made only of them leaves the snapshot as it is. Returns whether the snapshot is now stale.
   */
  recordChanged(change: TableChange): boolean {
    const trainingOnly = !change.reset && change.removed.length === 0 && change.put.every((r) => r.est_formation === true);
    if (!trainingOnly) this.stale = true;
    return !trainingOnly;
  }

  /** One run; a call while one is under way waits for it and runs once more after it (calls meanwhile share that one). */
  run(): Promise<void> {
    if (this.waiting) return this.waiting;
    const next = this.exclusive(async () => {
      if (this.waiting === next) this.waiting = null;
      if (!this.deps.running()) return;
      try {
        await this.pullOnce();
      } catch {
        // Stopped: what was not applied stays unconfirmed on the server, which hands it again.
      }
      if (this.stale) await this.publish();
    });
    this.waiting = next;
    return next;
  }

  /** A pull without publication, after any run under way (before the server stops). */
  lastPull(): Promise<PullResult | null> {
    return this.exclusive(async () => (this.deps.running() ? this.pullOnce() : null));
  }

  private async pullOnce(): Promise<PullResult> {
    const r = await pullAndApply(this.deps, this.memory);
    this.memory = r.next;
    // The stored copies are the owner's lists merged with the server's: the server gets them back.
    if (r.accountsChanged || r.invitationsChanged) this.stale = true;
    await this.pulled(r);
    return r;
  }

  private async publish(): Promise<void> {
    // Cleared first: a change made while the snapshot is built marks it again.
    this.stale = false;
    try {
      await this.deps.invoke('maj_snapshot_wifi', { snapshotJson: await this.deps.snapshotText() });
    } catch {
      this.stale = true;
    }
  }

  private exclusive<T>(body: () => Promise<T>): Promise<T> {
    const wrapped = async (): Promise<T> => {
      this.active++;
      try {
        return await body();
      } finally {
        this.active--;
      }
    };
    const p = this.queue.then(wrapped, wrapped);
    this.queue = p.catch(() => undefined);
    return p;
  }
}
