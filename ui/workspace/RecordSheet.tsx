// The read-only record sheet: every field with its form label, and the record's actions.
import type { ComponentChildren } from 'preact';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { sheetName } from '../domain/catalogue';
import { displayFieldValue, isAmountLike } from '../domain/values';
import { shortLabel } from '../domain/layout';
import { StatusBadge } from './cells';
import { statusField } from './listLogic';
import type { ModuleDocuments } from '../documents/useModuleDocuments';
import { OrientationSwitch } from '../documents/OrientationSwitch';

const FULL_WIDTH_CHARS = 26;

/** As in the list, but an empty field that is not an amount shows a dash. */
function sheetValue(field: { cle: string; type: ModuleDefinition['champs'][number]['type'] }, value: unknown, devise: string): string {
  if ((value === undefined || value === null) && !isAmountLike(field)) return '—';
  return displayFieldValue(field, value, devise);
}

export function RecordSheet(p: {
  def: ModuleDefinition;
  record: ModuleRecord;
  devise: string;
  canWrite: boolean;
  canDelete: boolean;
  onDelete: () => void;
  onEdit: () => void;
  onSummary: () => void;
  /** Further actions of the record (the front desk's). */
  extra?: ComponentChildren;
  docs: ModuleDocuments;
  phone: boolean;
}) {
  const { def, record } = p;
  const mid = def.id;
  const first = def.colonnes[0];
  const firstValue = first ? record[first] : undefined;
  const reference = firstValue !== undefined && firstValue !== null && String(firstValue) !== '' ? String(firstValue) : String(record.id).slice(0, 8);
  const status = statusField(def);

  return (
    <article class="ws-sheet-view" data-testid={`fiche-${mid}`}>
      <header class="ws-sheet-head">
        <h2>{`${sheetName(def)} — ${reference}`}</h2>
        <p class="ws-version">{`Version ${record.version_enregistrement ?? 1}`}</p>
        {status && <StatusBadge value={record[status.cle]} />}
      </header>
      <dl class="ws-sheet-grid">
        {def.champs.map((f) => {
          const shown = sheetValue(f, record[f.cle], p.devise);
          const wide = f.type === 'textarea' || shown.length > FULL_WIDTH_CHARS;
          return (
            <div key={f.cle} class={`ws-sheet-field${wide ? ' ws-wide' : ''}`}>
              <dt>{shortLabel(f, p.devise)}</dt>
              <dd>{shown}</dd>
            </div>
          );
        })}
      </dl>
      <div class="ws-sheet-actions">
        {p.canDelete && (
          <button type="button" class="nv-btn nv-danger" data-testid={`supprimer-fiche-${mid}`} onClick={p.onDelete}>
            Supprimer
          </button>
        )}
        {p.canWrite && (
          <button type="button" class="nv-btn" data-testid={`modifier-fiche-${mid}`} onClick={p.onEdit}>
            Modifier
          </button>
        )}
        {p.extra}
        <button type="button" class="nv-btn nv-whatsapp" onClick={p.onSummary}>
          WhatsApp
        </button>
        <OrientationSwitch value={p.docs.ficheOrientation} type="fiche" prefix="orientation-fiche" onChange={p.docs.changeFicheOrientation} />
        <button type="button" class="nv-btn" onClick={() => p.docs.openSheetPreview(record)}>
          Aperçu
        </button>
        <button type="button" class="nv-btn" data-testid={`imprimer-${mid}`} onClick={() => p.docs.printSheet(record)}>
          Imprimer
        </button>
        <button
          type="button"
          class="nv-btn nv-primary"
          data-testid={`pdf-${mid}`}
          onClick={() => (p.phone ? p.docs.openSheetPreview(record) : void p.docs.exportSheet(record))}
        >
          {p.phone ? 'PDF interne' : 'Exporter PDF'}
        </button>
      </div>
    </article>
  );
}
