// A list already ordered, patched with the rows a write changed instead of being sorted again:
// on 60 000 records a full sort per save is most of the time a save costs.
import type { ModuleDefinition, ModuleRecord, SortDirection } from '../domain/types';
import { compareSortKeys, fieldByKey, sortKeyOf, sortKind } from './listLogic';

export interface ListPatch {
  /** Ids to take out (the changed rows too: they come back through `added`). */
  removed: ReadonlySet<string>;
  /** Rows to place, already filtered for the list. */
  added: readonly ModuleRecord[];
}

/** Past this many rows a full sort is cheaper than placing them one by one. */
const MAX_PLACED = 200;

const changedAt = (r: ModuleRecord): string => String(r.modifie_le ?? '');

/** Newest first, and the row placed before its ties (a row just written is the newest of them). */
function newestFirstOrder(x: ModuleRecord, y: ModuleRecord): number {
  const a = changedAt(x);
  const b = changedAt(y);
  return a < b ? 1 : a > b ? -1 : 0;
}

/** Inserts `row` before the first element that `before(element)` says is not strictly before it. */
function place(list: ModuleRecord[], row: ModuleRecord, order: (x: ModuleRecord) => number): void {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (order(list[mid]) < 0) lo = mid + 1;
    else hi = mid;
  }
  list.splice(lo, 0, row);
}

function without(list: readonly ModuleRecord[], removed: ReadonlySet<string>): ModuleRecord[] {
  return removed.size === 0 ? [...list] : list.filter((r) => !removed.has(r.id));
}

/** The newest-first list of loading, patched; null when a full sort is the cheaper way. */
export function patchNewestFirst(list: readonly ModuleRecord[], patch: ListPatch): ModuleRecord[] | null {
  if (patch.added.length > MAX_PLACED) return null;
  const out = without(list, patch.removed);
  for (const r of patch.added) place(out, r, (x) => newestFirstOrder(x, r));
  return out;
}

/**
 * A list sorted by `sortRecords` on the newest-first list, patched: the same order a full sort of
 * the patched list gives (ties newest first). Null when a full sort is the cheaper way.
 */
export function patchSorted(
  def: ModuleDefinition,
  sorted: readonly ModuleRecord[],
  column: string,
  direction: SortDirection,
  patch: ListPatch,
): ModuleRecord[] | null {
  if (!column) return patchNewestFirst(sorted, patch);
  if (patch.added.length > MAX_PLACED) return null;
  const kind = sortKind(fieldByKey(def, column));
  const sign = direction === 'desc' ? -1 : 1;
  const out = without(sorted, patch.removed);
  for (const r of patch.added) {
    const key = sortKeyOf(kind, r, column);
    place(out, r, (x) => compareSortKeys(kind, sortKeyOf(kind, x, column), key) * sign || newestFirstOrder(x, r));
  }
  return out;
}
