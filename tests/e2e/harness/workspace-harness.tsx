// Mounts the module workspace alone, over the real store, for end-to-end tests and the bench.
// Tests drive it through window.__ws (store access) and window.__mount (props).
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import '../../../ui/shell/theme.css';
import '../../../ui/shell/shell.css';
import { ModuleWorkspace } from '../../../ui/workspace/ModuleWorkspace';
import { FRONT_DESK_HOOKS } from '../../../ui/frontdesk/moduleHooks';
import { runBack } from '../../../ui/platform/backHandlers';
import { moduleById } from '../../../ui/domain/catalogue';
import { computeFields } from '../../../ui/domain/records';
import { moduleTable, withTx } from '../../../ui/store/db';
import { recordWrites, tableReads } from '../../../ui/store/tableCache';
import { deleteRecords, readTable, upsertRecord } from '../../../ui/store/records';
import { eraseExamples, loadExamples } from '../../../ui/store/examples';
import { readNewestJournal } from '../../../ui/store/journal';
import { STRUCTURE_DEFAULTS, type Structure } from '../../../ui/domain/identity';

interface MountConfig {
  module: string;
  role?: string;
  identifiant?: string;
  training?: boolean;
  devise?: string;
  nomOrganisme?: string;
}

const events: { type: string; args: unknown[] }[] = [];
let setConfig: (c: (MountConfig & { n: number }) | null) => void = () => {};

/** Writes `count` records straight into one table in one transaction (bench and fixtures). */
async function bulkInsert(moduleId: string, count: number, make: (i: number) => Record<string, unknown>): Promise<void> {
  const def = moduleById(moduleId)!;
  const table = moduleTable(def.table);
  await withTx(table, 'readwrite', async (tx) => {
    const store = tx.objectStore(table);
    const base = Date.parse('2026-01-01T00:00:00.000Z');
    const rows = [];
    for (let i = 0; i < count; i++) {
      const t = new Date(base + i * 1000).toISOString();
      rows.push({
        ...computeFields(def, make(i)),
        id: `bulk-${moduleId}-${i}`,
        op_uuid: `op-bulk-${i}`,
        version_enregistrement: 1,
        cree_le: t,
        modifie_le: t,
        est_exemple: false,
        est_formation: false,
      });
    }
    for (const row of rows) void store.put(row);
    recordWrites(tx, table, rows);
  });
}

function Host() {
  const [cfg, set] = useState<(MountConfig & { n: number }) | null>(null);
  useEffect(() => {
    setConfig = set;
  }, []);
  if (!cfg) return <p id="harness-idle">prêt</p>;
  const def = moduleById(cfg.module);
  if (!def) return <p>module inconnu</p>;
  const structure: Structure = { ...STRUCTURE_DEFAULTS, nomOrganisme: cfg.nomOrganisme ?? STRUCTURE_DEFAULTS.nomOrganisme };
  return (
    <ModuleWorkspace
      key={cfg.n}
      module={def}
      identifiant={cfg.identifiant ?? 'proprietaire'}
      role={cfg.role ?? 'proprietaire'}
      devise={cfg.devise ?? 'FCFA'}
      structure={structure}
      training={cfg.training ?? false}
      onDirtyChange={(d) => events.push({ type: 'dirty', args: [d] })}
      onViewChange={(v, t) => events.push({ type: 'view', args: [v, t] })}
      onStartTraining={(m) => events.push({ type: 'training', args: [m] })}
      onDataChanged={() => events.push({ type: 'data', args: [] })}
      hooks={FRONT_DESK_HOOKS}
    />
  );
}

let mounts = 0;
Object.assign(window, {
  __ws: { loadExamples, eraseExamples, upsertRecord, deleteRecords, readTable, readNewestJournal, bulkInsert, events, tableReads },
  __mount: (c: MountConfig | null) => setConfig(c ? { ...c, n: ++mounts } : null),
  /** The shell's back step, as the back button raises it; true when the workspace consumed it. */
  __back: runBack,
});

render(<Host />, document.getElementById('root')!);
