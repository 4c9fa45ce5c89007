// The principal device's side of the pull: take the changes the collaboration server accepted,
// apply each through the store's door (which checks its base version and remembers its
// op_uuid), store the account and invitation copies, and confirm all of it with an immediate
// second pull so the server lets it go at once; then publish what changed here (PullCycle).
import type { Tombstone } from '../domain/types';
import type { PulledChange, PulledOutcome, TableChange } from '../store/source';
import { deletedPairs, MEMBERS, PatchBatch, tableDeltas, type Batch, type Member, type PatchDocument } from './publication';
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

/** Patches failing in a row before the whole snapshot is sent instead (a host that words its refusal otherwise). */
export const MAX_PATCH_FAILURES = 3;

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

/** What a patch takes from storage besides the batch (see `buildPatchParts`). */
export interface PatchParts {
  /** The members asked for, as the whole snapshot holds them. */
  members: Partial<Record<Member, unknown>>;
  /** The stored tombstones of the records the batch deleted. */
  tombstones: Tombstone[];
}

export interface CycleDeps extends PullDeps {
  /** The server runs and a host answers. */
  running(): boolean;
  /** The snapshot the server hands to phones, as JSON. */
  snapshotText(): Promise<string>;
  /** The stored parts of a patch; without it every publication is a whole snapshot. */
  patchParts?(members: ReadonlySet<Member>, deleted: ReadonlyArray<{ table: string; id: string }>): Promise<PatchParts>;
}

/** A host from before patches refuses the command by name. */
function unknownCommand(e: unknown): boolean {
  const text = e instanceof Error ? e.message : String(e);
  return /inconnue/i.test(text) && text.includes('maj_patch_wifi');
}

function answerOf(text: string | null): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(text ?? '');
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/**
 * The owner's pull cycle: one run at a time, each a pull (apply and confirm) then a publication
 * of what changed here. The first publication after the server starts is the whole snapshot (the
 * start hands it over); after that each run sends the records written since, from the store's
 * feed, and the members that changed, as one patch. A server that lost its snapshot (`republier`)
 * or a host without patches gets the whole snapshot; a publication that fails is kept for the
 * next run.
 */
export class PullCycle {
  private memory: PullMemory = { confirmes: [] };
  /** The whole snapshot is due (the server's copy is unknown). */
  private full = false;
  private batch = new PatchBatch();
  /** The host does not know `maj_patch_wifi`: whole snapshots only. */
  private patchesRefused = false;
  /** Each member's text as last sent in a patch, so an unchanged one is not sent again. */
  private sentMembers = new Map<Member, string>();
  private patchFailures = 0;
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

  /** The server's copy is out of date. */
  get unpublished(): boolean {
    return this.full || this.batch.due;
  }

  /** The server's copy is unknown (found running at start-up): the next publication is whole. */
  markUnpublished(): void {
    this.full = true;
  }

  /** Members of the snapshot besides the tables changed here. */
  memberChanged(...members: Member[]): void {
    for (const m of members) this.batch.member(m);
  }

  /** A snapshot is being handed over another way (the server's start): nothing is out of date. */
  snapshotHandedOver(): void {
    this.full = false;
    this.batch.clear();
    this.sentMembers.clear();
  }

  /**
   * A committed change from the store's feed. Training rows never leave the device, so a change
   * made only of them leaves the server's copy as it is. While the server is stopped nothing is
   * gathered: its start hands over the whole snapshot. Returns whether a publication is now due.
   */
  recordChanged(change: TableChange): boolean {
    if (change.reset || !this.deps.running()) {
      this.full = true;
      return true;
    }
    if (!this.batch.add(change)) return false;
    // A cash close changes its movements and the list of closes together.
    this.batch.member('clotures_caisse');
    return true;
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
      if (this.unpublished) await this.publish();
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
    if (r.accountsChanged) this.batch.member('comptes');
    if (r.invitationsChanged) this.batch.member('invitations');
    await this.pulled(r);
    return r;
  }

  private async publish(): Promise<void> {
    if (this.full || this.patchesRefused || !this.deps.patchParts) return this.publishWhole();
    const taken = this.batch.take();
    try {
      const doc = await this.patchOf(taken);
      if (!doc) return;
      const answer = answerOf(await this.deps.invoke('maj_patch_wifi', { patchJson: JSON.stringify(doc) }));
      if (answer?.ok === true) {
        this.patchFailures = 0;
        for (const m of MEMBERS) if (doc[m] !== undefined) this.sentMembers.set(m, JSON.stringify(doc[m]));
        return;
      }
      if (answer?.republier === true) return this.publishWhole();
    } catch (e) {
      if (unknownCommand(e)) {
        this.patchesRefused = true;
        return this.publishWhole();
      }
    }
    if (++this.patchFailures < MAX_PATCH_FAILURES) return this.batch.restore(taken);
    this.patchFailures = 0;
    return this.publishWhole();
  }

  private async patchOf(taken: Batch): Promise<PatchDocument | null> {
    const parts = await this.deps.patchParts!(taken.members, deletedPairs(taken));
    const doc: PatchDocument = {};
    if (taken.tables.size > 0) doc.tables = tableDeltas(taken);
    if (parts.tombstones.length > 0) doc.tombstones = parts.tombstones;
    for (const m of MEMBERS) {
      const value = parts.members[m];
      if (!taken.members.has(m) || value === undefined) continue;
      // The closes are asked for with every record change; sent only when they moved.
      if (this.sentMembers.get(m) === JSON.stringify(value)) continue;
      (doc as Record<string, unknown>)[m] = value;
    }
    return Object.keys(doc).length > 0 ? doc : null;
  }

  private async publishWhole(): Promise<void> {
    // Cleared first: a change made while the snapshot is built goes into the next batch.
    this.full = false;
    this.batch.clear();
    try {
      await this.deps.invoke('maj_snapshot_wifi', { snapshotJson: await this.deps.snapshotText() });
      this.sentMembers.clear();
    } catch {
      this.full = true;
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
