// The offline queue of a collaborator device: changes not yet accepted by the server, oldest
// first, kept in the persistent local store so that a reload or a browser restart loses nothing.
import type { ModuleRecord } from '../domain/types';
import { kvGet, kvSet } from '../platform/kv';
import type { MutationRequest } from './api';

export const QUEUE_KEY = 'orvela-wifi-offline-queue';

export function readQueue(): MutationRequest[] {
  try {
    const v: unknown = JSON.parse(kvGet(QUEUE_KEY) ?? '[]');
    return Array.isArray(v) ? v.filter((x): x is MutationRequest => !!x && typeof x === 'object' && typeof x.op_uuid === 'string') : [];
  } catch {
    return [];
  }
}

export function writeQueue(queue: readonly MutationRequest[]): void {
  kvSet(QUEUE_KEY, JSON.stringify(queue));
}

/** The queue with `request` last; an entry with the same `op_uuid` leaves first. */
export function enqueue(queue: readonly MutationRequest[], request: MutationRequest): MutationRequest[] {
  return [...queue.filter((q) => q.op_uuid !== request.op_uuid), request];
}

export type Tables = Record<string, ModuleRecord[]>;

/** Applies one change to the tables (new arrays for the touched table only). */
export function applyToTables(tables: Tables, m: Pick<MutationRequest, 'type' | 'table' | 'record' | 'id'>): Tables {
  const list = tables[m.table] ?? [];
  if (m.type === 'delete') {
    return { ...tables, [m.table]: list.filter((r) => r.id !== m.id) };
  }
  const record = m.record as ModuleRecord | undefined;
  if (!record || typeof record.id !== 'string') return tables;
  const at = list.findIndex((r) => r.id === record.id);
  const next = at >= 0 ? list.map((r, i) => (i === at ? record : r)) : [record, ...list];
  return { ...tables, [m.table]: next };
}

/** The server's tables with the queue overlaid, oldest change first. */
export function overlayQueue(tables: Tables, queue: readonly MutationRequest[]): Tables {
  return queue.reduce(applyToTables, tables);
}
