// What a collaborator device keeps for one account between exchanges with the server, in the
// persistent local store so that a reload or a browser restart loses nothing:
// - the queue: changes not yet accepted by the server, oldest first;
// - the refused list: queued changes the server turned down, kept until the user has read why;
// - the conflicts met on the Wi-Fi, kept until the user has chosen a version.
// Each is stored under a key ending with the account id: a phone passed from hand to hand never
// shows, nor sends, one person's pending work under another person's name.
import type { Conflict } from '../domain/conflict';
import type { ModuleRecord } from '../domain/types';
import { kvGet, kvRemove, kvSet } from '../platform/kv';
import type { MutationRequest } from './api';

/** Where the queue lived before it belonged to an account; adopted by the first account signing in. */
export const LEGACY_QUEUE_KEY = 'orvela-wifi-offline-queue';

export const queueKey = (owner: string) => `${LEGACY_QUEUE_KEY}-${owner}`;
export const refusedKey = (owner: string) => `orvela-wifi-refused-${owner}`;
export const conflictsKey = (owner: string) => `orvela-wifi-conflicts-${owner}`;

function readList<T>(key: string, keep: (x: unknown) => x is T): T[] {
  try {
    const v: unknown = JSON.parse(kvGet(key) ?? '[]');
    return Array.isArray(v) ? v.filter(keep) : [];
  } catch {
    return [];
  }
}

/** False when the store refused the write (full, disabled): the caller must not claim it was kept. */
function writeList(key: string, list: readonly unknown[]): boolean {
  if (list.length === 0) {
    kvRemove(key);
    return kvGet(key) === null;
  }
  return kvSet(key, JSON.stringify(list));
}

const isRequest = (x: unknown): x is MutationRequest =>
  !!x && typeof x === 'object' && typeof (x as MutationRequest).op_uuid === 'string' && typeof (x as MutationRequest).table === 'string';

export function readQueue(owner: string): MutationRequest[] {
  return readList(queueKey(owner), isRequest);
}

export function writeQueue(owner: string, queue: readonly MutationRequest[]): boolean {
  return writeList(queueKey(owner), queue);
}

/** The queue with `request` last; an entry with the same `op_uuid` leaves first. */
export function enqueue(queue: readonly MutationRequest[], request: MutationRequest): MutationRequest[] {
  return [...queue.filter((q) => q.op_uuid !== request.op_uuid), request];
}

/**
 * Changes queued before the queue belonged to an account go to `owner`'s queue, ahead of its own
 * (they are older); the old key is removed only once they are safely under the new one.
 */
export function adoptLegacyQueue(owner: string): void {
  const legacy = readList(LEGACY_QUEUE_KEY, isRequest);
  if (legacy.length === 0) return;
  const own = readQueue(owner);
  const merged = [...legacy.filter((l) => !own.some((q) => q.op_uuid === l.op_uuid)), ...own];
  if (writeQueue(owner, merged)) kvRemove(LEGACY_QUEUE_KEY);
}

/** The record a queued change is about, as `table|id`. */
export function recordKeyOf(m: Pick<MutationRequest, 'table' | 'record' | 'id'>): string {
  const id = m.record && typeof m.record.id === 'string' ? m.record.id : (m.id ?? '');
  return `${m.table}|${id}`;
}

// ---- refused changes ------------------------------------------------------------------------

export interface RefusedEntry {
  op_uuid: string;
  type: MutationRequest['type'];
  table: string;
  id: string;
  record?: MutationRequest['record'];
  /** The server's own words. */
  raison: string;
  /** When the server refused it (ISO text). */
  le: string;
}

const isRefused = (x: unknown): x is RefusedEntry =>
  !!x && typeof x === 'object' && typeof (x as RefusedEntry).op_uuid === 'string' && typeof (x as RefusedEntry).raison === 'string';

export function readRefused(owner: string): RefusedEntry[] {
  return readList(refusedKey(owner), isRefused);
}

export function writeRefused(owner: string, list: readonly RefusedEntry[]): boolean {
  return writeList(refusedKey(owner), list);
}

// ---- conflicts ------------------------------------------------------------------------------

const isConflict = (x: unknown): x is Conflict =>
  !!x && typeof x === 'object' && typeof (x as Conflict).table === 'string' && typeof (x as Conflict).id === 'string';

export const sameConflict = (a: Pick<Conflict, 'table' | 'id'>, b: Pick<Conflict, 'table' | 'id'>) => a.table === b.table && a.id === b.id;

export function readConflicts(owner: string): Conflict[] {
  return readList(conflictsKey(owner), isConflict);
}

export function writeConflicts(owner: string, list: readonly Conflict[]): boolean {
  return writeList(conflictsKey(owner), list);
}

// ---- tables ---------------------------------------------------------------------------------

export type Tables = Record<string, ModuleRecord[]>;

function versionNumber(v: unknown): number | null {
  const n = Number(v);
  return Number.isFinite(n) && n >= 0 ? Math.trunc(n) : null;
}

/**
 * A queued upsert as the lists show it: the version the server will give it once applied (its
 * base plus one), so that a later edit of the row is based on that version and the server,
 * having applied the first, does not take the second for a conflict with itself.
 */
export function shownRow(m: MutationRequest, current: ModuleRecord | undefined): ModuleRecord | null {
  const record = m.record;
  if (!record || typeof record.id !== 'string') return null;
  const base = versionNumber(m.base_version) ?? versionNumber(current?.version_enregistrement) ?? 0;
  return { ...record, op_uuid: m.op_uuid, version_enregistrement: base + 1 } as ModuleRecord;
}

/** `list` with `row` put in place of the row with its id (new ids first, as the newest). */
export function putRow(list: readonly ModuleRecord[], row: ModuleRecord): ModuleRecord[] {
  const at = list.findIndex((r) => r.id === row.id);
  return at >= 0 ? list.map((r, i) => (i === at ? row : r)) : [row, ...list];
}

/** The server's rows of one table with its queued changes laid over them, oldest change first. */
export function overlayQueue(rows: readonly ModuleRecord[], queue: readonly MutationRequest[]): ModuleRecord[] {
  let list = rows as ModuleRecord[];
  for (const m of queue) {
    if (m.type === 'delete') {
      list = list.filter((r) => r.id !== m.id);
      continue;
    }
    const id = m.record?.id;
    const row = shownRow(m, list.find((r) => r.id === id));
    if (row) list = putRow(list, row);
  }
  return list;
}

/** Same rows in the same order, by what identifies a stored state (each write has its own op_uuid). */
export function sameRows(a: readonly ModuleRecord[] | undefined, b: readonly ModuleRecord[]): boolean {
  if (!a || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x !== y && (x.id !== y.id || x.op_uuid !== y.op_uuid || x.version_enregistrement !== y.version_enregistrement)) return false;
  }
  return true;
}
