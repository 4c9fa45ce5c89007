// The module's records in the chosen order, sorted in full only when nothing cheaper will do:
// a list patched after a write is patched here too, and a module opened again with nothing
// written since finds its order ready.
import { useMemo } from 'preact/hooks';
import type { ModuleDefinition, ModuleRecord, SortDirection } from '../domain/types';
import { sortRecords } from './listLogic';
import { patchSorted } from './listPatch';
import type { ModuleData } from './dataSource';

const sortedViews = new WeakMap<readonly ModuleRecord[], Map<string, ModuleRecord[]>>();
const viewKey = (def: ModuleDefinition, column: string, direction: SortDirection) => `${def.id}\u0000${column}\u0000${direction}`;

function remembered(records: readonly ModuleRecord[], key: string): ModuleRecord[] | undefined {
  return sortedViews.get(records)?.get(key);
}

function remember(records: readonly ModuleRecord[], key: string, sorted: ModuleRecord[]): void {
  let views = sortedViews.get(records);
  if (!views) sortedViews.set(records, (views = new Map()));
  views.set(key, sorted);
}

export function sortedList(
  def: ModuleDefinition,
  data: Pick<ModuleData, 'records' | 'patched'>,
  column: string,
  direction: SortDirection,
): ModuleRecord[] {
  const key = viewKey(def, column, direction);
  const hit = remembered(data.records, key);
  if (hit) return hit;
  const before = data.patched && remembered(data.patched.from, key);
  const sorted =
    (before && patchSorted(def, before, column, direction, data.patched!.patch)) || sortRecords(def, data.records, column, direction);
  remember(data.records, key, sorted);
  return sorted;
}

export function useSortedList(
  def: ModuleDefinition,
  data: ModuleData | null,
  tri: { column: string; direction: SortDirection },
): ModuleRecord[] {
  return useMemo(() => (data ? sortedList(def, data, tri.column, tri.direction) : []), [def, data?.records, tri]);
}
