// Mounts the room board alone, over the real store, for the bench. Driven through
// window.__fd (fill the tables, read them) and window.__mount.
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import '../../../ui/shell/theme.css';
import '../../../ui/shell/shell.css';
import { RoomBoard } from '../../../ui/frontdesk/RoomBoard';
import { moduleTable, withTx } from '../../../ui/store/db';
import { readTable } from '../../../ui/store/records';
import { recordWrites } from '../../../ui/store/tableCache';
import type { ModuleRecord } from '../../../ui/domain/types';

/** Writes rows straight into one table in one transaction (reported, as every write is). */
async function bulkPut(table: string, rows: Record<string, unknown>[]): Promise<void> {
  const name = moduleTable(table);
  const t = '2026-01-01T00:00:00.000Z';
  const stored = rows.map(
    (r, i) => ({ ...r, id: `bulk-${table}-${i}`, op_uuid: `op-${i}`, version_enregistrement: 1, cree_le: t, modifie_le: t, est_exemple: false, est_formation: false }) as ModuleRecord,
  );
  await withTx(name, 'readwrite', async (tx) => {
    const store = tx.objectStore(name);
    for (const row of stored) void store.put(row);
    recordWrites(tx, name, stored);
  });
}

let setMount: (n: number) => void = () => {};
let now = new Date();

function Host() {
  const [n, set] = useState(0);
  useEffect(() => {
    setMount = set;
  }, []);
  if (n === 0) return <p id="harness-idle">prêt</p>;
  return <RoomBoard key={n} version={n} canWrite now={() => now} onOpenRecord={() => undefined} onNewRecord={() => undefined} />;
}

Object.assign(window, {
  __fd: { bulkPut, readTable },
  /** Mounts a fresh board on `at` (a date-time), or unmounts it with null. */
  __mount: (at: string | null) => {
    if (at) now = new Date(at);
    setMount(at ? Date.now() : 0);
  },
});

render(<Host />, document.getElementById('root')!);
