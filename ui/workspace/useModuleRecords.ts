// The module's records and the tables its fields refer to: loaded when the workspace opens, on a
// switch of training mode and on a collaborator's new snapshot, then patched in place by every
// committed write.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { RefObject } from 'preact';
import type { ModuleRecord } from '../domain/types';
import { onRecordChange } from '../store/source';
import { loadModuleData, patchModuleData, referencedTables, type ModuleData } from './dataSource';
import type { WorkspaceCore } from './workspaceCore';

export interface ModuleRecords {
  data: ModuleData | null;
  loading: boolean;
  records: readonly ModuleRecord[];
  refs: ModuleData['refs'];
  /** The data in hand right now, for callbacks that run after a write patched it. */
  dataRef: RefObject<ModuleData | null>;
  reload(): Promise<ModuleData | null>;
}

/** `onLoaded` runs after each full load that was not overtaken by a newer one. */
export function useModuleRecords(core: WorkspaceCore, onLoaded: (loaded: ModuleData) => void): ModuleRecords {
  const { def, props, setMessage, dispatch } = core;
  const [data, setData] = useState<ModuleData | null>(null);
  const [loading, setLoading] = useState(true);
  const loadSeq = useRef(0);
  const dataRef = useRef<ModuleData | null>(null);
  const loadingRef = useRef(false);

  const reload = useCallback(async (): Promise<ModuleData | null> => {
    const seq = ++loadSeq.current;
    loadingRef.current = true;
    setLoading(true);
    let next: ModuleData;
    try {
      next = await loadModuleData(def, props.training);
    } catch (e) {
      next = { records: [], refs: {}, allRows: {} };
      setMessage(e instanceof Error ? e.message : 'Lecture des données impossible.');
    }
    if (seq !== loadSeq.current) return null;
    loadingRef.current = false;
    dataRef.current = next;
    setData(next);
    setLoading(false);
    dispatch({ type: 'refreshed', records: next.records });
    return next;
  }, [def, props.training, props.dataVersion]);

  useEffect(() => {
    void reload().then((loaded) => loaded && onLoaded(loaded));
  }, [reload]);

  // Every committed write (this screen's, an import, a pull from a phone, another page) patches
  // the list in place; only a table replaced as a whole is loaded again.
  useEffect(
    () =>
      onRecordChange((change) => {
        const prev = dataRef.current;
        if (change.table !== def.table && !referencedTables(def).includes(change.table)) return;
        // While a load is running (opening, training switch) the list in hand may be the old one.
        const next = prev && !loadingRef.current && patchModuleData(def, props.training, prev, change);
        if (!next) {
          void reload();
          return;
        }
        loadSeq.current++;
        dataRef.current = next;
        setData(next);
        dispatch({ type: 'refreshed', records: next.records });
      }),
    [def, props.training, reload],
  );

  return { data, loading, records: data?.records ?? [], refs: data?.refs ?? {}, dataRef, reload };
}
