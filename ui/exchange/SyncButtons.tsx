// The two sync package buttons of the team screen. Outcomes go to the screen's message box,
// resolutions of the conflict dialog included.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../kit/Icon';
import { addPendingConflicts, lastConflictNotice, usePendingConflicts } from './pending';
import { exportSyncPackage, importSyncPackage } from './sync';
import { PACKAGE_INVALID } from './syncPackage';
import './exchange.css';

export interface SyncButtonsProps {
  identifiant: string | null;
  onMessage(text: string): void;
  /** Records were added, replaced or deleted: the dashboard counts again. */
  onDataChanged?(): void;
}

export function SyncButtons(p: SyncButtonsProps) {
  const [busy, setBusy] = useState<'' | 'export' | 'import'>('');
  const chooser = useRef<HTMLInputElement>(null);
  const { notice } = usePendingConflicts();
  // Only resolutions made while this screen is shown.
  const seenNotice = useRef(lastConflictNotice().seq);
  useEffect(() => {
    if (notice.seq <= seenNotice.current) return;
    seenNotice.current = notice.seq;
    p.onMessage(notice.text);
  }, [notice.seq]);

  const run = async (kind: 'export' | 'import', work: () => Promise<void>) => {
    if (busy) return;
    setBusy(kind);
    try {
      await work();
    } finally {
      setBusy('');
    }
  };

  const exportPackage = () =>
    run('export', async () => {
      try {
        p.onMessage(await exportSyncPackage());
      } catch (e) {
        p.onMessage(e instanceof Error && e.message ? e.message : String(e));
      }
    });

  const chosen = (el: HTMLInputElement) => {
    const file = el.files?.[0];
    el.value = '';
    if (!file) return;
    void run('import', async () => {
      let text: string;
      try {
        text = await file.text();
      } catch {
        p.onMessage(PACKAGE_INVALID);
        return;
      }
      const out = await importSyncPackage(text, p.identifiant || 'proprietaire');
      if (out.ok) p.onDataChanged?.();
      p.onMessage(out.message);
      addPendingConflicts(out.conflicts);
    });
  };

  return (
    <div class="xc-sync-actions xc-sync" data-testid="boutons-paquet-sync">
      <button type="button" class="nv-btn nv-strong" data-testid="btn-exporter-paquet" disabled={busy !== ''} aria-busy={busy === 'export'} onClick={() => void exportPackage()}>
        <Icon name="exporter" size={16} />
        Exporter paquet sync (.json)
      </button>
      <button type="button" class="nv-btn nv-strong" data-testid="btn-importer-paquet" disabled={busy !== ''} aria-busy={busy === 'import'} onClick={() => chooser.current?.click()}>
        <Icon name="importer" size={16} />
        Importer paquet sync (.json)
      </button>
      <input ref={chooser} type="file" accept="application/json" hidden data-testid="fichier-paquet-sync" onChange={(e) => chosen(e.currentTarget)} />
    </div>
  );
}
