// The collaborator device's client: the session, the server's tables with the offline queue laid
// over them, the changes sent to the server (one at a time, in the order they were made), the
// queue replay, the changes the server refused, the Wi-Fi conflicts and sign-out. It is the
// record door's backend on a phone (`setRemoteBackend`). Kept out of the components so it can
// be driven in tests.
import { MODULES } from '../domain/catalogue';
import { versionOf, type Conflict, type ConflictChoice } from '../domain/conflict';
import type { ModuleRecord } from '../domain/types';
import { mergeStructure, type Structure } from '../domain/identity';
import { resolvedMessage } from '../domain/conflict';
import { kvGet, kvRemove, kvSet } from '../platform/kv';
import { randomUuid } from '../platform/crypto';
import { moduleTable } from '../store/db';
import { remoteTablesChanged, reportConflicts, type RemoteBackend, type RemoveResult, type SaveResult, type TableChange } from '../store/source';
import { fetchSnapshot, sendMutation, signOutRequest, TOKEN_KEY, type Fetcher, type Json, type MutationAnswer, type MutationRequest } from './api';
import { applyTablePatch, tablePatchesOf, touchedIds } from './delta';
import {
  adoptLegacyQueue,
  enqueue,
  overlayQueue,
  putRow,
  readConflicts,
  readQueue,
  readRefused,
  recordKeyOf,
  sameConflict,
  sameRows,
  writeConflicts,
  writeQueue,
  writeRefused,
  type RefusedEntry,
  type Tables,
} from './offlineQueue';

export type { RefusedEntry } from './offlineQueue';

export const REFRESH_PERIOD_MS = 4000;

/** The account of this browsing session's token (no credential in it): a reload opens at once. */
export const ACCOUNT_KEY = 'orvela-wifi-secondary-compte';
/** The identifier of the last account signed in on this device, filled in on the join screen. */
export const LAST_IDENTIFIER_KEY = 'orvela-wifi-dernier-identifiant';

/** The identifier the join screen offers ("" when none was kept). */
export function lastIdentifier(): string {
  return kvGet(LAST_IDENTIFIER_KEY) ?? '';
}

/** The first load of the server's tables: its progress in percent, null while it cannot be told. */
export interface LoadProgress {
  percent: number | null;
}

export const CLIENT_MESSAGES = {
  deconnecte: "Vous avez été déconnecté de l'équipe.",
  sessionInactive: 'Session Wi-Fi non active.',
  horsLigne: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  refusPrefixe: 'Refusé par le serveur : ',
  stockagePlein: "Stockage du téléphone plein : la modification n'a pas été enregistrée.",
  reseau: 'Réseau Wi-Fi temporairement inaccessible.',
} as const;

/** What the user reads for a change the server turned down. */
export function refusalMessage(reason: string): string {
  return CLIENT_MESSAGES.refusPrefixe + reason;
}

export interface CollabAccount {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  [k: string]: unknown;
}

/** A Wi-Fi conflict is a conflict like any other; the name stays for the callers that use it. */
export type WifiConflict = Conflict;

export interface ClientState {
  token: string;
  account: CollabAccount | null;
  structure: Structure | null;
  /** The server's rows with this account's queued changes laid over them. */
  tables: Tables;
  online: boolean;
  /** Changes of this account waiting for the server. */
  queued: number;
  /** Queued changes the server refused, until the user dismisses them. */
  refused: readonly RefusedEntry[];
  /** Conflicts of this account, until the user chooses a version. */
  conflicts: readonly Conflict[];
  joinMessage: string;
  /** The revision of the last answer applied; -1 until a snapshot was. */
  revision: number;
  /** Set while the first snapshot of the session is on its way. */
  loading: LoadProgress | null;
}

type Outcome = SaveResult;

function emptyTables(): Tables {
  const t: Tables = {};
  for (const m of MODULES) t[m.table] = [];
  return t;
}

const nowIso = () => new Date().toISOString();

function ownerOf(account: CollabAccount | null): string | null {
  if (!account) return null;
  const id = typeof account.id === 'string' && account.id ? account.id : String(account.identifiant ?? '');
  return id || null;
}

/** What is kept of an account for a reload: who it is and its role, never a credential. */
function keepAccount(account: CollabAccount): void {
  const { id, identifiant, nom_complet, role } = account;
  kvSet(ACCOUNT_KEY, JSON.stringify({ id, identifiant, nom_complet, role }), 'session');
}

function keptAccount(): CollabAccount | null {
  try {
    const v: unknown = JSON.parse(kvGet(ACCOUNT_KEY, 'session') ?? 'null');
    if (!v || typeof v !== 'object') return null;
    const a = v as CollabAccount;
    return typeof a.identifiant === 'string' && a.identifiant && typeof a.role === 'string' ? a : null;
  } catch {
    return null;
  }
}

/** Keys of a snapshot answer that are not members the owner published. */
const ANSWER_KEYS = new Set(['ok', 'revision', 'tables', 'compte', 'structure', 'delta', 'depuis', 'inchange', 'erreur', 'revoque', 'token', 'tombstones', 'comptes', 'invitations']);

const yieldToScreen = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const keyOfConflict = (c: Pick<Conflict, 'table' | 'id'>) => `${c.table}|${c.id}`;

const idOf = (m: MutationRequest) => String(m.record?.id ?? m.id ?? '');

export class CollaboratorClient implements RemoteBackend {
  /** The snapshot's members besides the tables and the answer's own keys, as last received. */
  private members = new Map<string, unknown>();
  private s: ClientState;
  private listeners = new Set<() => void>();
  /** The rows of the last snapshot, patched by the changes the server has confirmed since. */
  private server: Tables = emptyTables();
  /** Revision and queue the tables were last built from: the same pair builds nothing again. */
  private builtFrom = '';
  /** Moves whenever a confirmed change patches `server`: a snapshot asked for before it is stale. */
  private epoch = 0;
  /** Every exchange that changes something on the server goes through here, one after the other. */
  private lane: Promise<unknown> = Promise.resolve();
  /** What became of queued changes during replays, read by the save that queued them. */
  private outcomes = new Map<string, Outcome>();
  /** The exchange with the server under way, and whether another was asked for meanwhile. */
  private refreshing: Promise<void> | null = null;
  private refreshAgain = false;

  /** `fetcher`: the page's fetch by default. */
  constructor(private readonly fetcher?: Fetcher) {
    this.s = {
      token: '',
      account: null,
      structure: null,
      tables: emptyTables(),
      online: true,
      queued: 0,
      refused: [],
      conflicts: [],
      joinMessage: '',
      revision: -1,
      loading: null,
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
    for (const l of [...this.listeners]) l();
  }

  private get owner(): string | null {
    return this.s.token ? ownerOf(this.s.account) : null;
  }

  private inLane<T>(work: () => Promise<T>): Promise<T> {
    const run = this.lane.then(work, work);
    this.lane = run.catch(() => undefined);
    return run;
  }

  // ---- session ------------------------------------------------------------------------------

  /** Start-up with the token of this browsing session, if any. */
  async resume(): Promise<void> {
    const token = kvGet(TOKEN_KEY, 'session') ?? '';
    if (!token) return;
    const kept = keptAccount();
    if (kept) {
      // The screens open at once; the tables follow with their progress, and a session the
      // server no longer knows goes back to the join screen at that first answer.
      this.set({ token });
      this.adoptAccount(kept);
      void this.refresh();
      return;
    }
    const answer = await fetchSnapshot(token, this.fetcher);
    if (answer.ok === true && answer.compte && typeof answer.compte === 'object') {
      this.set({ token });
      await this.adoptSnapshot(answer, this.epoch, false, () => undefined);
      return;
    }
    await signOutRequest('', this.fetcher);
    this.set({ joinMessage: typeof answer.erreur === 'string' ? answer.erreur : '' });
  }

  /** A successful sign-in answer (`token`, `compte`, `structure`). */
  async adoptSignIn(answer: Json): Promise<void> {
    this.server = emptyTables();
    this.builtFrom = '';
    this.set({ token: String(answer.token), structure: mergeStructure(answer.structure), joinMessage: '', revision: -1 });
    const account = answer.compte as CollabAccount;
    if (account && typeof account.identifiant === 'string' && account.identifiant) kvSet(LAST_IDENTIFIER_KEY, account.identifiant);
    this.adoptAccount(account);
    await this.refresh();
  }

  /**
   * The account's own queue, refused list and conflicts come in with it; its kept conflicts are
   * shown again (a reload, "Reporter" or the back key only put them off).
   */
  private adoptAccount(account: CollabAccount): void {
    const before = ownerOf(this.s.account);
    const owner = ownerOf(account);
    keepAccount(account);
    if (!owner || owner === before) {
      this.set({ account });
      return;
    }
    adoptLegacyQueue(owner);
    const conflicts = readConflicts(owner);
    this.set({ account, conflicts, refused: readRefused(owner), queued: readQueue(owner).length });
    this.builtFrom = '';
    reportConflicts(conflicts);
  }

  private clearSession(message: string): void {
    this.server = emptyTables();
    this.builtFrom = '';
    this.outcomes.clear();
    this.members.clear();
    kvRemove(ACCOUNT_KEY, 'session');
    this.set({ token: '', account: null, tables: emptyTables(), queued: 0, refused: [], conflicts: [], online: true, joinMessage: message, revision: -1, loading: null });
  }

  private localSignOut(message: string): void {
    void signOutRequest('', this.fetcher);
    this.clearSession(message);
  }

  /**
   * Sign-out by the user or by inactivity: forget the token, tell the server, back to the join
   * screen. The account's queue, refused list and conflicts stay stored for its next sign-in.
   */
  async signOut(message: string = CLIENT_MESSAGES.deconnecte): Promise<void> {
    const token = this.s.token;
    this.clearSession(message);
    await signOutRequest(token, this.fetcher);
  }

  // ---- tables -------------------------------------------------------------------------------

  /** The door reads the rows here. */
  tables(): Readonly<Record<string, readonly ModuleRecord[]>> {
    return this.s.tables;
  }

  /** Members of the last snapshot besides the tables. */
  published(member: string): unknown {
    return this.members.get(member);
  }

  /**
   * The tables (all, or `only` those) built again from the server's rows and the queue. A table
   * whose rows did not change keeps its array (the open lists stay as they are); the others are
   * announced whole.
   */
  private rebuild(only?: readonly string[]): void {
    const owner = this.owner;
    const queue = owner ? readQueue(owner) : [];
    const prev = this.s.tables;
    const next: Tables = { ...prev };
    const changes: TableChange[] = [];
    for (const m of MODULES) {
      if (only && !only.includes(m.table)) continue;
      const entries = queue.filter((q) => q.table === m.table);
      const rows = entries.length > 0 ? overlayQueue(this.server[m.table] ?? [], entries) : (this.server[m.table] ?? []);
      next[m.table] = sameRows(prev[m.table], rows) ? prev[m.table] : rows;
      if (next[m.table] !== prev[m.table]) changes.push({ table: moduleTable(m.table), put: [], removed: [], reset: true });
    }
    this.set({ tables: changes.length > 0 ? next : prev, queued: queue.length });
    remoteTablesChanged(changes);
  }

  /**
   * One table built again after a change of one record, announced as a patch of that record: the
   * open lists follow without reading the table again.
   */
  private showChange(table: string, id: string): void {
    const owner = this.owner;
    const entries = owner ? readQueue(owner).filter((q) => q.table === table) : [];
    const rows = overlayQueue(this.server[table] ?? [], entries);
    const row = rows.find((r) => r.id === id);
    this.set({ tables: { ...this.s.tables, [table]: rows }, queued: owner ? readQueue(owner).length : 0 });
    remoteTablesChanged([{ table: moduleTable(table), put: row ? [row] : [], removed: row ? [] : [id], reset: false }]);
  }

  /** A change the server confirmed, in its copy of the rows. */
  private confirmed(request: MutationRequest, answer: MutationAnswer): ModuleRecord | null {
    this.epoch++;
    const list = this.server[request.table] ?? [];
    if (request.type === 'delete') {
      this.server = { ...this.server, [request.table]: list.filter((r) => r.id !== request.id) };
      return null;
    }
    const record = (answer.record ?? request.record) as ModuleRecord | undefined;
    if (!record || typeof record.id !== 'string') return null;
    // The server adds a new record at the end of its table.
    const at = list.findIndex((r) => r.id === record.id);
    this.server = { ...this.server, [request.table]: at >= 0 ? list.map((r, i) => (i === at ? record : r)) : [...list, record] };
    return record;
  }

  /** The members of an answer besides the tables; a delta carries only those that changed. */
  private adoptMembers(answer: Json): void {
    const patch: Partial<ClientState> = { online: true };
    if (answer.structure && typeof answer.structure === 'object') patch.structure = mergeStructure(answer.structure);
    // The day closes of the cash desk (the front desk's closed-day check on this phone) and any
    // other member the owner publishes; a delta carries only those that changed.
    for (const [k, v] of Object.entries(answer)) if (!ANSWER_KEYS.has(k) && v !== undefined && v !== null) this.members.set(k, v);
    this.set(patch);
    if (answer.compte && typeof answer.compte === 'object') this.adoptAccount(answer.compte as CollabAccount);
  }

  private viewOf(revision: unknown): string {
    const owner = this.owner;
    return `${String(revision)}|${owner ? readQueue(owner).map((q) => q.op_uuid).join(',') : ''}`;
  }

  /**
   * A whole snapshot replaces the server's rows. The first of a session is shown table by table,
   * the screen drawn between two, so that the module on screen is usable as soon as its rows are.
   */
  private async adoptSnapshot(answer: Json, epoch: number, staged: boolean, progress: (done: number) => void): Promise<void> {
    this.adoptMembers(answer);
    const tables = answer.tables;
    // A snapshot asked for before a change was confirmed would show the row as it was before.
    if (!tables || typeof tables !== 'object' || epoch !== this.epoch) return;
    const view = this.viewOf(answer.revision);
    const revision = typeof answer.revision === 'number' ? answer.revision : -1;
    // The rows in hand are those of this revision already.
    if (view === this.builtFrom) return this.set({ revision });
    this.builtFrom = view;
    const next = emptyTables();
    for (const m of MODULES) {
      const list = (tables as Record<string, unknown>)[m.table];
      next[m.table] = Array.isArray(list) ? (list as ModuleRecord[]) : [];
    }
    this.server = next;
    this.set({ revision });
    if (!staged) return this.rebuild();
    const token = this.s.token;
    for (const [i, m] of MODULES.entries()) {
      // From the rows as they are now: a change confirmed meanwhile is in them.
      this.rebuild([m.table]);
      progress((i + 1) / MODULES.length);
      if (i + 1 < MODULES.length) await yieldToScreen();
      if (this.s.token !== token) return;
    }
  }

  /**
   * What changed since the revision the phone holds, laid over the server's rows in place: only
   * the tables named change, announced as patches of the rows touched, so the open lists follow
   * without reading a table again.
   */
  private adoptDelta(answer: Json, epoch: number, depuis: number): void {
    this.adoptMembers(answer);
    if (epoch !== this.epoch) return;
    if (typeof answer.revision !== 'number' || answer.depuis !== depuis) {
      // Not what was asked for: the next exchange takes a whole snapshot.
      this.set({ revision: -1 });
      return;
    }
    const patches = tablePatchesOf(answer.tables);
    const server = { ...this.server };
    for (const [t, p] of patches) server[t] = applyTablePatch(server[t] ?? [], p);
    this.server = server;
    this.set({ revision: answer.revision });
    this.builtFrom = this.viewOf(answer.revision);
    if (patches.size === 0) return;
    const owner = this.owner;
    const queue = owner ? readQueue(owner) : [];
    const tables = { ...this.s.tables };
    const changes: TableChange[] = [];
    for (const [t, p] of patches) {
      const entries = queue.filter((q) => q.table === t);
      const rows = entries.length > 0 ? overlayQueue(server[t], entries) : server[t];
      const ids = touchedIds(p);
      const put = rows.filter((r) => ids.has(r.id));
      const present = new Set(put.map((r) => r.id));
      tables[t] = rows;
      changes.push({ table: moduleTable(t), put, removed: [...ids].filter((id) => !present.has(id)), reset: false });
    }
    this.set({ tables, queued: queue.length });
    remoteTablesChanged(changes);
  }

  /**
   * One exchange with the server at a time; asked for during one, it runs once more after it
   * (a change confirmed meanwhile must be followed by a fresh answer).
   */
  refresh(): Promise<void> {
    if (this.refreshing) {
      this.refreshAgain = true;
      return this.refreshing;
    }
    const run = (async () => {
      try {
        do {
          this.refreshAgain = false;
          await this.refreshOnce();
        } while (this.refreshAgain && this.s.token);
      } finally {
        this.refreshing = null;
      }
    })();
    this.refreshing = run;
    return run;
  }

  private async refreshOnce(): Promise<void> {
    const token = this.s.token;
    if (!token) return;
    const epoch = this.epoch;
    const first = this.s.revision < 0;
    const depuis = first ? undefined : this.s.revision;
    // The first load's progress: the download's bytes when their number is known, else the tables applied.
    let byBytes = false;
    const show = (fraction: number) => {
      const percent = Math.min(100, Math.floor(fraction * 100));
      if (this.s.token === token && this.s.loading?.percent !== percent) this.set({ loading: { percent } });
    };
    if (first) this.set({ loading: { percent: null } });
    try {
      const onProgress = first
        ? (f: number) => {
            byBytes = true;
            show(Math.min(f, 0.99));
          }
        : undefined;
      const answer = await fetchSnapshot(token, this.fetcher, { depuis, onProgress });
      if (token !== this.s.token) return;
      if (answer.revoque) {
        this.localSignOut(typeof answer.erreur === 'string' ? answer.erreur : 'Votre session a été révoquée ou a expiré.');
        return;
      }
      if (answer.delta === true && depuis !== undefined) return this.adoptDelta(answer, epoch, depuis);
      if (answer.ok !== true) {
        this.set({ online: false });
        return;
      }
      if (answer.inchange === true) {
        this.adoptMembers(answer);
        return;
      }
      await this.adoptSnapshot(answer, epoch, first, (done) => {
        if (!byBytes) show(done);
      });
    } finally {
      if (first && this.s.loading) this.set({ loading: null });
    }
  }

  // ---- writes -------------------------------------------------------------------------------

  /**
   * Creates or changes a record: the row shown, with the typed values over it, as a new operation
   * (a fresh op_uuid), checked by the server against `base` (null for a new record).
   */
  save(table: string, record: Readonly<Record<string, unknown>>, base: number | null): Promise<SaveResult> {
    const id = typeof record.id === 'string' && record.id ? record.id : randomUuid();
    const shown = this.s.tables[table]?.find((r) => r.id === id);
    const op_uuid = randomUuid();
    const request: MutationRequest = { op_uuid, type: 'upsert', table, record: { ...shown, ...record, id, op_uuid } as Json, cree_le: nowIso() };
    if (typeof base === 'number' && Number.isFinite(base)) request.base_version = base;
    return this.inLane(() => this.submit(request));
  }

  /** Deletes records, one operation per id, stopping at the first one not accepted nor queued. */
  async remove(table: string, ids: readonly string[]): Promise<RemoveResult> {
    let queued = false;
    for (const id of ids) {
      const out = await this.inLane(() => this.submit({ op_uuid: randomUuid(), type: 'delete', table, id, cree_le: nowIso() }));
      if (!out.ok) return { ok: false, message: out.message };
      queued ||= out.queued === true;
    }
    return queued ? { ok: true, queued: true, message: CLIENT_MESSAGES.horsLigne } : { ok: true };
  }

  private async submit(request: MutationRequest): Promise<Outcome> {
    const owner = this.owner;
    const token = this.s.token;
    if (!owner || !token) return { ok: false, message: CLIENT_MESSAGES.sessionInactive };
    if (readQueue(owner).length > 0 || this.held(request)) {
      // Older changes wait (or the record waits for a choice): this one goes behind them.
      if (!this.queue(owner, request)) return { ok: false, message: CLIENT_MESSAGES.stockagePlein };
      this.keepTypedInConflict(owner, request);
      await this.replayNow();
      return this.outcomeOf(request);
    }
    const answer = await sendMutation(token, request, false, this.fetcher);
    if (token !== this.s.token) return { ok: false, message: CLIENT_MESSAGES.sessionInactive };
    if (answer.revoque) {
      const message = answer.erreur ?? 'Session révoquée ou expirée par le Propriétaire.';
      this.localSignOut(message);
      return { ok: false, message };
    }
    if (answer.horsLigne) {
      this.set({ online: false });
      if (!this.queue(owner, request)) return { ok: false, message: CLIENT_MESSAGES.stockagePlein };
      return this.queuedOutcome(request);
    }
    if (answer.conflit && request.type === 'upsert') {
      const conflict = this.addConflict(owner, request, answer);
      return { ok: false, conflict, message: CLIENT_MESSAGES.conflit };
    }
    if (!answer.ok) return { ok: false, message: refusalMessage(answer.erreur ?? '') };
    this.set({ online: true });
    const row = this.confirmed(request, answer);
    this.showChange(request.table, idOf(request));
    void this.refresh();
    return { ok: true, record: row ?? ((request.record ?? {}) as ModuleRecord) };
  }

  /** Stores the change last in the queue and shows it; false when the phone's storage refused it. */
  private queue(owner: string, request: MutationRequest): boolean {
    if (!writeQueue(owner, enqueue(readQueue(owner), request))) return false;
    this.showChange(request.table, idOf(request));
    return true;
  }

  /** The record of this change waits for the user's choice in a conflict. */
  private held(request: MutationRequest): boolean {
    return this.s.conflicts.some((c) => keyOfConflict(c) === recordKeyOf(request));
  }

  private queuedOutcome(request: MutationRequest): Outcome {
    const row = request.type === 'upsert' ? this.s.tables[request.table]?.find((r) => r.op_uuid === request.op_uuid) : undefined;
    const message = this.held(request) ? CLIENT_MESSAGES.conflit : CLIENT_MESSAGES.horsLigne;
    return { ok: true, queued: true, message, record: row ?? ((request.record ?? {}) as ModuleRecord) };
  }

  /** After the replay a save triggered: what became of that save. */
  private outcomeOf(request: MutationRequest): Outcome {
    const out = this.outcomes.get(request.op_uuid);
    this.outcomes.delete(request.op_uuid);
    if (!out) return this.queuedOutcome(request);
    if (!out.ok && !out.conflict && this.owner) {
      // Told now, so it does not wait in the refused list as well.
      this.dismissRefused(request.op_uuid);
    }
    return out;
  }

  /** A record in conflict, edited again: the conflict offers what was typed last. */
  private keepTypedInConflict(owner: string, request: MutationRequest): void {
    if (request.type !== 'upsert' || !request.record) return;
    const key = recordKeyOf(request);
    if (!this.s.conflicts.some((c) => keyOfConflict(c) === key)) return;
    const conflicts = this.s.conflicts.map((c) => (keyOfConflict(c) === key ? { ...c, local: request.record! } : c));
    writeConflicts(owner, conflicts);
    this.set({ conflicts });
  }

  private addConflict(owner: string, request: MutationRequest, answer: MutationAnswer): Conflict {
    const distant = answer.supprime ? null : ((answer.current as ModuleRecord | undefined) ?? null);
    const conflict: Conflict = {
      table: request.table,
      id: idOf(request),
      local: request.record ?? null,
      distant,
      source: 'wifi',
      stocke: 'distant',
      versionStockee: distant ? versionOf(distant) : 0,
    };
    const conflicts = [...this.s.conflicts.filter((c) => !sameConflict(c, conflict)), conflict];
    // Kept until settled; if the phone cannot store it, it is still shown for this run.
    writeConflicts(owner, conflicts);
    this.set({ conflicts });
    reportConflicts([conflict]);
    return conflict;
  }

  // ---- replay -------------------------------------------------------------------------------

  /** Sends the queued changes, oldest first. */
  replay(): Promise<void> {
    return this.inLane(() => this.replayNow());
  }

  /**
   * One pass over the queue. A change accepted leaves it; a change refused moves to the refused
   * list; a change in conflict stays, with the later changes of the same record, until the user
   * chooses; a change not delivered stops the pass (the order is kept for the next one).
   */
  private async replayNow(): Promise<void> {
    const owner = this.owner;
    const token = this.s.token;
    if (!owner || !token) return;
    // Only the save that started this pass reads what became of its change.
    this.outcomes.clear();
    const tried = new Set<string>();
    let answered = false;
    let offline = false;
    for (;;) {
      const next = this.nextToSend(readQueue(owner), tried);
      if (!next) break;
      tried.add(next.op_uuid);
      const answer = await sendMutation(token, next, false, this.fetcher);
      if (token !== this.s.token) return;
      if (answer.revoque) {
        this.localSignOut(answer.erreur ?? 'Session révoquée ou expirée.');
        return;
      }
      if (answer.horsLigne) {
        offline = true;
        break;
      }
      answered = true;
      if (answer.conflit && next.type === 'upsert') {
        const conflict = this.addConflict(owner, next, answer);
        this.outcomes.set(next.op_uuid, { ok: false, conflict, message: CLIENT_MESSAGES.conflit });
      } else if (!answer.ok) {
        const raison = answer.erreur ?? '';
        // Dropped from the queue only once it is safely in the refused list.
        if (this.keepRefused(owner, next, raison)) this.unqueue(owner, (q) => q.op_uuid === next.op_uuid);
        this.outcomes.set(next.op_uuid, { ok: false, message: refusalMessage(raison) });
      } else {
        this.unqueue(owner, (q) => q.op_uuid === next.op_uuid);
        const record = this.confirmed(next, answer);
        this.outcomes.set(next.op_uuid, { ok: true, record: record ?? ((next.record ?? {}) as ModuleRecord) });
      }
    }
    if (offline) this.set({ online: false });
    else if (answered) this.set({ online: true });
    this.builtFrom = '';
    this.rebuild();
    if (!offline) await this.refresh();
  }

  /**
   * The oldest change that may go now: not tried in this pass, and not about a record held by a
   * conflict or by an older change of it still waiting.
   */
  private nextToSend(queue: readonly MutationRequest[], tried: ReadonlySet<string>): MutationRequest | undefined {
    const held = new Set(this.s.conflicts.map(keyOfConflict));
    for (const q of queue) {
      const key = recordKeyOf(q);
      if (held.has(key)) continue;
      if (tried.has(q.op_uuid)) {
        held.add(key);
        continue;
      }
      return q;
    }
    return undefined;
  }

  private unqueue(owner: string, leaves: (q: MutationRequest) => boolean): boolean {
    const queue = readQueue(owner);
    const left = queue.filter((q) => !leaves(q));
    if (left.length === queue.length) return true;
    const ok = writeQueue(owner, left);
    if (ok) this.set({ queued: left.length });
    return ok;
  }

  private keepRefused(owner: string, request: MutationRequest, raison: string): boolean {
    const entry: RefusedEntry = {
      op_uuid: request.op_uuid,
      type: request.type,
      table: request.table,
      id: idOf(request),
      raison,
      le: nowIso(),
    };
    if (request.record) entry.record = request.record;
    const refused = [...this.s.refused.filter((r) => r.op_uuid !== entry.op_uuid), entry];
    if (!writeRefused(owner, refused)) return false;
    this.set({ refused });
    return true;
  }

  /** The user has read why the server refused this change. */
  dismissRefused(op_uuid: string): void {
    const owner = this.owner;
    if (!owner) return;
    const refused = this.s.refused.filter((r) => r.op_uuid !== op_uuid);
    if (refused.length === this.s.refused.length) return;
    writeRefused(owner, refused);
    this.set({ refused });
  }

  /** The periodic exchange: replay when something waits, else refresh. */
  async tick(): Promise<void> {
    const owner = this.owner;
    if (!owner) return;
    if (readQueue(owner).length > 0) await this.replay();
    else await this.refresh();
  }

  // ---- conflicts ----------------------------------------------------------------------------

  /** The kept conflicts, to the shell again (for a screen that lists them on demand). */
  showConflicts(): void {
    reportConflicts(this.s.conflicts);
  }

  /**
   * The user's choice for a conflict (the first kept one by default); returns the message to
   * show. Keeping this phone's version sends what was typed last, forced over the server's
   * version; the conflict and the record's queued changes leave only once the server has taken
   * it. Taking the server's version drops them at once.
   */
  resolveConflict(choice: ConflictChoice, conflict: Conflict | undefined = this.s.conflicts[0]): Promise<string> {
    if (!conflict) return Promise.resolve('');
    return this.inLane(() => this.resolveNow(choice, conflict));
  }

  private async resolveNow(choice: ConflictChoice, conflict: Conflict): Promise<string> {
    const owner = this.owner;
    const token = this.s.token;
    if (!owner || !token) return CLIENT_MESSAGES.sessionInactive;
    const key = keyOfConflict(conflict);
    if (choice === 'distant') {
      if (!this.unqueue(owner, (q) => recordKeyOf(q) === key)) return CLIENT_MESSAGES.stockagePlein;
      this.dropConflict(owner, conflict);
      this.builtFrom = '';
      this.rebuild();
      void this.refresh();
      return resolvedMessage(conflict.id, 'distant');
    }
    const latest = [...readQueue(owner)].reverse().find((q) => recordKeyOf(q) === key);
    const local = latest ? (latest.type === 'delete' ? null : (latest.record ?? null)) : conflict.local;
    const request: MutationRequest = { op_uuid: randomUuid(), type: local ? 'upsert' : 'delete', table: conflict.table, cree_le: nowIso() };
    if (local) request.record = { ...local, id: conflict.id, op_uuid: request.op_uuid } as Json;
    else request.id = conflict.id;
    if (local && conflict.distant) request.base_version = versionOf(conflict.distant);
    const answer = await sendMutation(token, request, true, this.fetcher);
    if (token !== this.s.token) return CLIENT_MESSAGES.sessionInactive;
    if (answer.revoque) {
      const message = answer.erreur ?? 'Session révoquée ou expirée.';
      this.localSignOut(message);
      return message;
    }
    if (answer.horsLigne) {
      this.set({ online: false });
      return CLIENT_MESSAGES.reseau;
    }
    if (!answer.ok) return refusalMessage(answer.erreur ?? '');
    this.set({ online: true });
    this.confirmed(request, answer);
    this.unqueue(owner, (q) => recordKeyOf(q) === key);
    this.dropConflict(owner, conflict);
    this.builtFrom = '';
    this.rebuild();
    void this.refresh();
    return resolvedMessage(conflict.id, 'local');
  }

  private dropConflict(owner: string, conflict: Pick<Conflict, 'table' | 'id'>): void {
    const conflicts = this.s.conflicts.filter((c) => !sameConflict(c, conflict));
    writeConflicts(owner, conflicts);
    this.set({ conflicts });
  }
}
