// The conflict dialog: the first pending conflict, both copies field by field, and the choice.
// It knows nothing of where conflicts come from (a package import or the Wi-Fi server) nor how a
// choice is applied: the caller's `onResolve` does that and then drops the conflict from the list.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useBackHandler } from '../platform/backHandlers';
import { Icon } from '../kit/Icon';
import { backupDialogOpen } from './dialogState';
import {
  comparisonRows,
  conflictHeading,
  conflictModuleName,
  sourceBadge,
  versionOf,
  type Conflict,
  type ConflictChoice,
} from './conflicts';
import './exchange.css';

export interface ConflictDialogProps {
  /** The pending conflicts in arrival order; the first is shown, nothing renders when empty. */
  conflicts: readonly Conflict[];
  /**
   * Settles `conflict` (always the first) with the chosen copy. Resolve once it is applied and the
   * caller has removed it from `conflicts`; reject to keep it first (the error text is shown and
   * the buttons come back).
   */
  onResolve(conflict: Conflict, choice: ConflictChoice): Promise<void>;
  /** "Reporter" and the back key: the caller drops every pending conflict, records untouched. */
  onPostpone(): void;
}

export function ConflictDialog({ conflicts, onResolve, onPostpone }: ConflictDialogProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const running = useRef(false);
  const first = conflicts[0];
  const open = first !== undefined;
  const root = useRef<HTMLDivElement>(null);

  // The back key drops every conflict, unless the backup dialog is open: that one closes first.
  useBackHandler(() => {
    if (backupDialogOpen()) return false;
    if (!running.current) onPostpone();
    return true;
  }, open);

  useEffect(() => {
    if (!open) return;
    root.current?.querySelector<HTMLButtonElement>('[data-testid="btn-garder-locale"]')?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || running.current) return;
      e.preventDefault();
      onPostpone();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, first?.table, first?.id]);

  if (!first) return null;

  const choose = async (choice: ConflictChoice) => {
    // One resolution at a time: a second press while one runs does nothing.
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await onResolve(first, choice);
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'La résolution a échoué ; réessayez.');
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <div class="nv-modal-back">
      <div
        ref={root}
        class="nv-modal xc-conflict"
        role="dialog"
        aria-modal="true"
        aria-label="Résolution de conflit de synchronisation"
        data-testid="dialogue-conflit"
      >
        <div class="xc-conflict-head">
          <h2 data-testid="titre-conflit">{conflictHeading(conflicts.length)}</h2>
          <button type="button" class="nv-btn" data-testid="btn-reporter-conflit" disabled={busy} onClick={onPostpone}>
            <Icon name="fermer" size={16} />
            Reporter
          </button>
        </div>
        <p class="xc-conflict-line" data-testid="ligne-conflit">
          Module : {conflictModuleName(first.table)} · Fiche {first.id.slice(0, 12)} ·{' '}
          <span class="xc-badge-orange">{sourceBadge(first.source)}</span>
        </p>
        {(first.local === null || first.distant === null) && (
          <p class="xc-conflict-line" data-testid="conflit-suppression">
            {first.local === null ? 'Fiche supprimée ici, modifiée là-bas.' : 'Fiche modifiée ici, supprimée là-bas.'} Garder la version supprimée la laisse supprimée.
          </p>
        )}
        <p>
          Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez la version à conserver :
          aucune donnée n'est écrasée silencieusement.
        </p>
        <ComparisonTable conflict={first} />
        {error && (
          <p class="xc-error" role="alert">
            {error}
          </p>
        )}
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" data-testid="btn-prendre-distante" disabled={busy} aria-busy={busy} onClick={() => void choose('distant')}>
            <Icon name="importer" size={16} />
            Prendre la version distante
          </button>
          <button
            type="button"
            class="nv-btn nv-primary"
            data-testid="btn-garder-locale"
            disabled={busy}
            aria-busy={busy}
            onClick={() => void choose('local')}
          >
            <Icon name="check" size={16} />
            Garder ma version locale
          </button>
        </div>
      </div>
    </div>
  );
}

/** A side's version, or that it was deleted there. */
function sideLabel(copy: Conflict['local']): string {
  return copy ? `v${versionOf(copy)}` : 'supprimée';
}

/** Both copies side by side, one row per field; the differing rows are marked. */
function ComparisonTable({ conflict }: { conflict: Conflict }) {
  const rows = comparisonRows(conflict);
  return (
    <div class="xc-table-wrap" role="region" tabIndex={0} aria-label="Comparaison des deux versions">
      <table class="xc-table" data-testid="table-conflit">
        <thead>
          <tr>
            <th scope="col">Champ</th>
            <th scope="col">Ma version locale ({sideLabel(conflict.local)})</th>
            <th scope="col">Version distante / Maître ({sideLabel(conflict.distant)})</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.cle} class={r.differe ? 'xc-differe' : undefined} data-cle={r.cle} data-differe={r.differe ? 'oui' : 'non'}>
              <th scope="row">{r.libelle}</th>
              <td>{r.local}</td>
              <td>{r.distant}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
