// Mounts the room board alone, over the real store, for the bench. Driven through
// window.__fd (fill the tables, read them) and window.__mount.
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import '../../../ui/shell/theme.css';
import { RoomBoard } from '../../../ui/frontdesk/RoomBoard';
import { moduleTable, openDb } from '../../../ui/store/db';
import { readTable } from '../../../ui/store/records';

/** Writes rows straight into one table in one transaction. */
async function bulkPut(table: string, rows: Record<string, unknown>[]): Promise<void> {
  const db = await openDb();
  const tx = db.transaction(moduleTable(table), 'readwrite');
  const t = '2026-01-01T00:00:00.000Z';
  rows.forEach((r, i) =>
    void tx.store.put({ ...r, id: `bulk-${table}-${i}`, op_uuid: `op-${i}`, version_enregistrement: 1, cree_le: t, modifie_le: t, est_exemple: false, est_formation: false }),
  );
  await tx.done;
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
