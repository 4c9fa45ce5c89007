// What changed on the server since the revision a phone last applied (`?depuis=`), read and laid
// over the phone's copy of the server's rows: a row upserted replaces the row with its id in place
// (a new one goes last, where the server adds it), an id removed leaves. The result is the table a
// full snapshot of the same revision would hold, without downloading the whole of it again.
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import type { Json } from './api';

export interface TablePatch {
  upserts: ModuleRecord[];
  supprimes: string[];
}

const isRow = (r: unknown): r is ModuleRecord => !!r && typeof r === 'object' && typeof (r as ModuleRecord).id === 'string';

/** The module tables a delta names, each with its well-formed upserts and removals. */
export function tablePatchesOf(tables: unknown): Map<string, TablePatch> {
  const out = new Map<string, TablePatch>();
  if (!tables || typeof tables !== 'object') return out;
  for (const m of MODULES) {
    const t = (tables as Record<string, unknown>)[m.table];
    if (!t || typeof t !== 'object') continue;
    const { upserts, supprimes } = t as Json;
    const patch: TablePatch = {
      upserts: Array.isArray(upserts) ? upserts.filter(isRow) : [],
      supprimes: Array.isArray(supprimes) ? supprimes.filter((id): id is string => typeof id === 'string') : [],
    };
    if (patch.upserts.length > 0 || patch.supprimes.length > 0) out.set(m.table, patch);
  }
  return out;
}

/**
 * `rows` with the patch applied, in one pass however many rows change: removals first, then each
 * upsert in place of its row or last. An id both removed and upserted is there afterwards (the
 * server names a record in one list only; should it name one in both, the row it sent wins).
 */
export function applyTablePatch(rows: readonly ModuleRecord[], patch: TablePatch): ModuleRecord[] {
  const gone = new Set(patch.supprimes);
  const out = gone.size > 0 ? rows.filter((r) => !gone.has(r.id)) : [...rows];
  if (patch.upserts.length === 0) return out;
  const at = new Map<string, number>();
  out.forEach((r, i) => at.set(r.id, i));
  for (const row of patch.upserts) {
    const i = at.get(row.id);
    if (i === undefined) {
      at.set(row.id, out.length);
      out.push(row);
    } else out[i] = row;
  }
  return out;
}

/** The ids a patch touches (upserted or removed), for the change feed. */
export function touchedIds(patch: TablePatch): Set<string> {
  return new Set([...patch.supprimes, ...patch.upserts.map((r) => r.id)]);
}
