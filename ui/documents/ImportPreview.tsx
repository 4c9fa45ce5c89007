// What a CSV file will do before anything is written: rows ready, rows refused with their line and
// reason, columns left out. By default a refused row stops the whole import; writing only the
// ready rows is a choice of its own.
import { useEffect, useRef } from 'preact/hooks';
import { useBackHandler } from '../platform/backHandlers';
import { previewSummary, refusalText, type PreparedImport } from './csvImport';

export interface ImportPreviewProps {
  moduleNom: string;
  prepared: PreparedImport;
  busy: boolean;
  onConfirm(partiel: boolean): void;
  onCancel(): void;
}

const rows = (n: number) => `${n} ${n > 1 ? 'lignes' : 'ligne'}`;

export function ImportPreview(p: ImportPreviewProps) {
  const { plan, pretes, refusees } = p.prepared;
  const ref = useRef<HTMLDivElement>(null);
  const cancel = useRef(p.onCancel);
  cancel.current = p.onCancel;
  useBackHandler(() => (cancel.current(), true));
  useEffect(() => {
    ref.current?.querySelector<HTMLElement>('button')?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      cancel.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div class="nv-modal-back">
      <div ref={ref} class="nv-modal doc-import" role="dialog" aria-modal="true" aria-label={`Import CSV — ${p.moduleNom}`} data-testid="apercu-import-csv">
        <h2 class="nv-modal-title">{`Import CSV — ${p.moduleNom}`}</h2>
        <p data-testid="import-csv-resume">{previewSummary(pretes.length, refusees)}</p>
        {plan.ignored.length > 0 && <p data-testid="import-csv-ignorees">{`Colonnes ignorées : ${plan.ignored.map((c) => `« ${c} »`).join(', ')}.`}</p>}
        {plan.encoding === 'windows-1252' && <p class="nv-muted">Fichier lu en Windows-1252 (enregistrement CSV d’un tableur sous Windows).</p>}
        {refusees.length > 0 && (
          <>
            <ul class="doc-import-refus" data-testid="import-csv-refus">
              {refusees.map((r) => (
                <li key={r.ligne}>{refusalText(r)}</li>
              ))}
            </ul>
            <p class="nv-muted">Tant qu’une ligne est refusée, rien n’est importé, sauf si vous choisissez d’importer seulement les lignes prêtes.</p>
          </>
        )}
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" data-testid="import-csv-annuler" disabled={p.busy} onClick={p.onCancel}>
            Annuler
          </button>
          {pretes.length > 0 && refusees.length > 0 && (
            <button type="button" class="nv-btn" data-testid="import-csv-partiel" disabled={p.busy} onClick={() => p.onConfirm(true)}>
              {pretes.length === 1 ? 'Importer seulement la ligne prête' : `Importer seulement les ${pretes.length} lignes prêtes`}
            </button>
          )}
          {pretes.length > 0 && refusees.length === 0 && (
            <button type="button" class="nv-btn nv-primary" data-testid="import-csv-confirmer" disabled={p.busy} onClick={() => p.onConfirm(false)}>
              {`Importer ${rows(pretes.length)}`}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
