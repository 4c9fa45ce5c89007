// The list side of the workspace: search, status filter and sort (remembered per module), the
// displayed rows, the visible selection and the scroll position to come back to.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { RefObject } from 'preact';
import type { ModuleRecord, SortDirection } from '../domain/types';
import { ALL_STATUSES, filterStep, nextSort, prepareSearch, type FilterStep } from './listLogic';
import { recallViewMemory, storeViewMemory } from './viewMemory';
import { useSortedList } from './useSortedList';
import type { ModuleRecords } from './useModuleRecords';
import type { WorkspaceView } from './viewState';
import type { WorkspaceCore } from './workspaceCore';

export type ListSort = { column: string; direction: SortDirection };

export interface ListState {
  recherche: string;
  filtre: string;
  tri: ListSort;
  setRecherche(q: string): void;
  setFiltre(s: string): void;
  clearFilters(): void;
  sortBy(column: string): void;
  displayed: readonly ModuleRecord[];
  /** Only what is on screen counts as selected: a search never leaves hidden records selected. */
  visibleSelection: ReadonlySet<string>;
  allSelected: boolean;
  toggleAll(): void;
  toggleOne(id: string): void;
  /** Leaving the list: keep where it was scrolled. */
  rememberScroll(): void;
  /** The next time the list shows, return to where it was. */
  scrollBackOnReturn(): void;
}

// The search haystack of the sorted list is prepared once the browser is idle after the first
// paint, in short slices one task apart so that a keystroke waits at most one slice (texts
// already prepared in this run are reused), or at the first keystroke if that comes sooner.
function usePreparedSearch(sorted: readonly ModuleRecord[]): void {
  useEffect(() => {
    if (sorted.length === 0) return;
    const w = window as { requestIdleCallback?: (cb: () => void) => number; cancelIdleCallback?: (h: number) => void };
    let handle = 0;
    let idle = !!w.requestIdleCallback;
    const slice = () => {
      if (!prepareSearch(sorted, 8)) {
        idle = false;
        handle = window.setTimeout(slice, 0);
      }
    };
    handle = w.requestIdleCallback ? w.requestIdleCallback(slice) : window.setTimeout(slice, 50);
    return () => (idle && w.cancelIdleCallback ? w.cancelIdleCallback(handle) : window.clearTimeout(handle));
  }, [sorted]);
}

/** Stores search, filter and sort at each change and the scroll position when leaving; returns `rememberScroll`. */
function useViewMemory(mid: string, now: { recherche: string; filtre: string; tri: ListSort; view: WorkspaceView }, scrollMemory: RefObject<number>) {
  const latest = useRef(now);
  latest.current = now;
  const storeMemory = (scrollY: number) => {
    const l = latest.current;
    storeViewMemory(mid, { recherche: l.recherche, filtreStatut: l.filtre, triColonne: l.tri.column, triSens: l.tri.direction, scrollY });
  };

  const firstMemoryWrite = useRef(true);
  useEffect(() => {
    if (firstMemoryWrite.current) {
      firstMemoryWrite.current = false;
      return;
    }
    storeMemory(scrollMemory.current);
  }, [now.recherche, now.filtre, now.tri]);

  useEffect(() => () => storeMemory(latest.current.view === 'liste' ? window.scrollY : scrollMemory.current), []);

  return () => {
    if (now.view !== 'liste') return;
    scrollMemory.current = window.scrollY;
    storeMemory(scrollMemory.current);
  };
}

export function useListState(core: WorkspaceCore, recs: ModuleRecords): ListState {
  const { def, mid, dispatch } = core;
  const { view, selected } = core.vs;
  const remembered = useMemo(() => recallViewMemory(mid), [mid]);
  const [recherche, setRecherche] = useState(remembered?.recherche ?? '');
  const [filtre, setFiltre] = useState(remembered?.filtreStatut ?? ALL_STATUSES);
  const [tri, setTri] = useState<ListSort>(() =>
    remembered ? { column: remembered.triColonne, direction: remembered.triSens } : { column: def.triDefaut.colonne, direction: def.triDefaut.sens },
  );
  const scrollMemory = useRef(remembered?.scrollY ?? 0);
  const pendingScroll = useRef<number | null>(remembered?.scrollY ? remembered.scrollY : null);

  const sorted = useSortedList(def, recs.data, tri);
  usePreparedSearch(sorted);
  const lastFilter = useRef<FilterStep | null>(null);
  const displayed = useMemo(() => {
    lastFilter.current = filterStep(def, sorted, recherche, filtre, lastFilter.current);
    return lastFilter.current.result;
  }, [def, sorted, recherche, filtre]);
  const visibleSelection = useMemo<ReadonlySet<string>>(() => {
    if (selected.size === 0) return selected;
    const s = new Set<string>();
    for (const r of displayed) if (selected.has(r.id)) s.add(r.id);
    return s;
  }, [selected, displayed]);

  const rememberScroll = useViewMemory(mid, { recherche, filtre, tri, view }, scrollMemory);

  // Back on the list (or first load), return to where the list was.
  useLayoutEffect(() => {
    if (view !== 'liste' || !recs.data || pendingScroll.current === null) return;
    const y = pendingScroll.current;
    pendingScroll.current = null;
    window.scrollTo(0, y);
  }, [view, recs.data]);

  const allSelected = displayed.length > 0 && visibleSelection.size === displayed.length;
  return {
    recherche,
    filtre,
    tri,
    setRecherche,
    setFiltre,
    clearFilters: () => {
      setRecherche('');
      setFiltre(ALL_STATUSES);
    },
    sortBy: (c) => setTri((t) => nextSort(t, c)),
    displayed,
    visibleSelection,
    allSelected,
    toggleAll: () => dispatch({ type: 'select', ids: allSelected ? [] : displayed.map((r) => r.id) }),
    toggleOne: (id) => dispatch({ type: 'toggle', id }),
    rememberScroll,
    scrollBackOnReturn: () => {
      pendingScroll.current = scrollMemory.current;
    },
  };
}
