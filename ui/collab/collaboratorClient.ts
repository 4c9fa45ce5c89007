// The collaborator device's client state and its exchanges with the collaboration server: the
// session, the snapshot tables with the offline queue overlaid, the mutation sender, the queue
// replay, Wi-Fi conflicts and sign-out. Kept out of the components so it can be driven in tests.
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import { mergeStructure, type Structure } from '../domain/identity';
import { kvGet } from '../platform/kv';
import { randomUuid } from '../platform/crypto';
import { fetchSnapshot, sendMutation, signOutRequest, TOKEN_KEY, type Fetcher, type Json, type MutationRequest } from './api';
import { applyToTables, enqueue, overlayQueue, readQueue, writeQueue, type Tables } from './offlineQueue';

export const REFRESH_PERIOD_MS = 4000;

export const CLIENT_MESSAGES = {
  deconnecte: "Vous avez été déconnecté de l'équipe.",
  sessionInactive: 'Session Wi-Fi non active.',
  horsLigne: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  refus: "Action refusée par l'appareil maître.",
} as const;

export interface CollabAccount {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  [k: string]: unknown;
}

/** A version conflict met on the Wi-Fi, waiting for the user's choice. */
export interface WifiConflict {
  id: string;
  table: string;
  local: ModuleRecord;
  distant: ModuleRecord;
  source: 'wifi';
}

export interface ClientState {
  token: string;
  account: CollabAccount | null;
  structure: Structure | null;
  tables: Tables;
  online: boolean;
  queued: number;
  conflicts: WifiConflict[];
  joinMessage: string;
  revision: number;
}

export interface SendInput {
  type: 'upsert' | 'delete';
  table: string;
  record?: ModuleRecord;
  id?: string;
  base_version?: number;
}

export interface SendOutcome {
  ok: boolean;
  record?: ModuleRecord;
  conflit?: boolean;
  horsLigne?: boolean;
  message?: string;
}

function emptyTables(): Tables {
  const t: Tables = {};
  for (const m of MODULES) t[m.table] = [];
  return t;
}

export class CollaboratorClient {
  private s: ClientState;
  private listeners = new Set<() => void>();
  private lastView = '';

  /**
   * `fetcher`: the page's fetch by default. `onConflicts`: where new Wi-Fi conflicts go besides
   * this client's own list (the shell's pending list, which the conflict dialog shows).
   */
  constructor(
    private readonly fetcher?: Fetcher,
    private readonly onConflicts?: (list: WifiConflict[]) => void,
  ) {
    this.s = {
      token: '',
      account: null,
      structure: null,
      tables: emptyTables(),
      online: true,
      queued: readQueue().length,
      conflicts: [],
      joinMessage: '',
      revision: -1,
    };
  }

  get state(): ClientState {
    return this.s;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<ClientState>): void {
    this.s = { ...this.s, ...patch };
    for (const l of this.listeners) l();
  }

  /** Start-up with the token of this browsing session, if any. */
  async resume(): Promise<void> {
    const token = kvGet(TOKEN_KEY, 'session') ?? '';
    if (!token) return;
    const answer = await fetchSnapshot(token, this.fetcher);
    if (answer.ok === true && answer.compte && typeof answer.compte === 'object') {
      this.set({ token });
      this.adoptSnapshot(answer);
      return;
    }
    await signOutRequest('', this.fetcher);
    this.set({ joinMessage: typeof answer.erreur === 'string' ? answer.erreur : '' });
  }

  /** A successful sign-in answer (`token`, `compte`, `structure`). */
  async adoptSignIn(answer: Json): Promise<void> {
    this.set({
      token: String(answer.token),
      account: answer.compte as CollabAccount,
      structure: mergeStructure(answer.structure),
      joinMessage: '',
      revision: -1,
    });
    await this.refresh();
  }

  private localSignOut(message: string): void {
    void signOutRequest('', this.fetcher);
    this.lastView = '';
    this.set({ token: '', account: null, tables: emptyTables(), joinMessage: message, revision: -1 });
  }

  /** Sign-out by the user or by inactivity: forget the token, tell the server, back to the join screen. */
  async signOut(message: string = CLIENT_MESSAGES.deconnecte): Promise<void> {
    const token = this.s.token;
    this.lastView = '';
    this.set({ token: '', account: null, tables: emptyTables(), joinMessage: message, revision: -1 });
    await signOutRequest(token, this.fetcher);
  }

  private adoptSnapshot(answer: Json): void {
    const patch: Partial<ClientState> = { online: true };
    if (answer.structure && typeof answer.structure === 'object') patch.structure = mergeStructure(answer.structure);
    if (answer.compte && typeof answer.compte === 'object') patch.account = answer.compte as CollabAccount;
    const tables = answer.tables;
    if (tables && typeof tables === 'object') {
      const next = emptyTables();
      for (const m of MODULES) {
        const list = (tables as Record<string, unknown>)[m.table];
        next[m.table] = Array.isArray(list) ? (list as ModuleRecord[]) : [];
      }
      const queue = readQueue();
      // Same revision and same queue: the lists on screen stay the same objects (no reload).
      const view = `${String(answer.revision)}|${queue.map((q) => q.op_uuid).join(',')}`;
      if (view !== this.lastView) {
        this.lastView = view;
        patch.tables = overlayQueue(next, queue);
      }
      patch.queued = queue.length;
      if (typeof answer.revision === 'number') patch.revision = answer.revision;
    }
    this.set(patch);
  }

  async refresh(): Promise<void> {
    const token = this.s.token;
    if (!token) return;
    const answer = await fetchSnapshot(token, this.fetcher);
    if (token !== this.s.token) return;
    if (answer.revoque) {
      this.localSignOut(typeof answer.erreur === 'string' ? answer.erreur : 'Votre session a été révoquée ou a expiré.');
      return;
    }
    if (answer.ok !== true) {
      this.set({ online: false });
      return;
    }
    this.adoptSnapshot(answer);
  }

  /** The mutation sender given to the module workspace. */
  async send(input: SendInput): Promise<SendOutcome> {
    const token = this.s.token;
    if (!token) return { ok: false, message: CLIENT_MESSAGES.sessionInactive };
    const request: MutationRequest = {
      op_uuid: typeof input.record?.op_uuid === 'string' && input.record.op_uuid ? input.record.op_uuid : randomUuid(),
      type: input.type,
      table: input.table,
      cree_le: new Date().toISOString(),
    };
    if (input.record) request.record = input.record as unknown as Json;
    if (input.id !== undefined) request.id = input.id;
    if (input.base_version !== undefined) request.base_version = input.base_version;
    const answer = await sendMutation(token, request, false, this.fetcher);
    if (answer.revoque) {
      const message = answer.erreur ?? 'Session révoquée ou expirée par le Propriétaire.';
      this.localSignOut(message);
      return { ok: false, message };
    }
    if (answer.horsLigne) {
      const queue = enqueue(readQueue(), request);
      writeQueue(queue);
      this.set({ online: false, queued: queue.length, tables: applyToTables(this.s.tables, request) });
      return { ok: true, horsLigne: true, record: input.record, message: CLIENT_MESSAGES.horsLigne };
    }
    if (answer.conflit && answer.current && input.type === 'upsert' && input.record) {
      this.addConflicts([{ id: input.record.id, table: input.table, local: input.record, distant: answer.current as ModuleRecord, source: 'wifi' }]);
      return { ok: false, conflit: true, message: CLIENT_MESSAGES.conflit };
    }
    if (answer.ok) {
      this.set({ online: true });
      // Shown at once; the refresh below brings the server's view.
      this.lastView = '';
      this.set({ tables: applyToTables(this.s.tables, { ...request, record: (answer.record ?? request.record) as Json }) });
      void this.refresh();
      return { ok: true, record: (answer.record as ModuleRecord | undefined) ?? input.record };
    }
    return { ok: false, message: answer.erreur || CLIENT_MESSAGES.refus };
  }

  private addConflicts(list: WifiConflict[]): void {
    if (list.length === 0) return;
    this.set({ conflicts: [...this.s.conflicts, ...list] });
    this.onConflicts?.(list);
  }

  private replaying = false;

  /** Sends the queued changes one by one, oldest first. */
  async replay(): Promise<void> {
    const token = this.s.token;
    if (!token || this.replaying) return;
    const queue = readQueue();
    if (queue.length === 0) return;
    this.replaying = true;
    try {
      const conflicts: WifiConflict[] = [];
      let remaining = queue;
      let networkFailed = false;
      for (const request of queue) {
        const answer = await sendMutation(token, request, false, this.fetcher);
        if (answer.revoque) {
          this.localSignOut(answer.erreur ?? 'Session révoquée ou expirée.');
          return;
        }
        if (answer.horsLigne) {
          networkFailed = true;
          this.set({ online: false });
          break;
        }
        if (answer.conflit && answer.current && request.record) {
          conflicts.push({ id: String(request.record.id), table: request.table, local: request.record as ModuleRecord, distant: answer.current as ModuleRecord, source: 'wifi' });
        }
        remaining = remaining.filter((q) => q.op_uuid !== request.op_uuid);
      }
      // Changes queued while this replay ran stay after the ones left.
      const addedMeanwhile = readQueue().filter((q) => !queue.some((o) => o.op_uuid === q.op_uuid));
      const left = [...remaining, ...addedMeanwhile];
      writeQueue(left);
      this.set({ queued: left.length });
      this.addConflicts(conflicts);
      if (!networkFailed) await this.refresh();
    } finally {
      this.replaying = false;
    }
  }

  /** The periodic exchange: replay when something waits, else refresh. */
  async tick(): Promise<void> {
    if (!this.s.token || !this.s.account) return;
    if (readQueue().length > 0) await this.replay();
    else await this.refresh();
  }

  /** The user's choice for a conflict (the first pending one by default). */
  async resolveConflict(choice: 'local' | 'distant', conflict: WifiConflict | undefined = this.s.conflicts[0]): Promise<void> {
    if (!conflict) return;
    const token = this.s.token;
    if (choice === 'local' && token) {
      const base = Number(conflict.distant.version_enregistrement);
      await sendMutation(
        token,
        {
          op_uuid: randomUuid(),
          type: 'upsert',
          table: conflict.table,
          record: conflict.local as unknown as Json,
          base_version: Number.isFinite(base) ? base : undefined,
          cree_le: new Date().toISOString(),
        },
        true,
        this.fetcher,
      );
    }
    const queue = readQueue().filter((q) => !(q.table === conflict.table && (q.record as ModuleRecord | undefined)?.id === conflict.id));
    writeQueue(queue);
    const at = this.s.conflicts.findIndex((c) => c.table === conflict.table && c.id === conflict.id);
    this.set({ queued: queue.length, conflicts: at < 0 ? this.s.conflicts : this.s.conflicts.filter((_, i) => i !== at) });
    this.lastView = '';
    await this.refresh();
  }
}
