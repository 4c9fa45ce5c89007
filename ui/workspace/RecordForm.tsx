// The create / edit form of a module record, laid out by the form rules.
import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';
import type { FieldDefinition, ModuleDefinition, ModuleRecord } from '../domain/types';
import { moduleByTable } from '../domain/catalogue';
import { FORM_GRID_ATTRIBUTES, fieldContainerAttributes, layoutForm } from '../domain/layout';
import { recordLabel } from './listLogic';
import { FieldInput } from './FieldInput';
import type { FormValues } from './formLogic';
import './FormGrid.css';

export interface RecordFormProps {
  def: ModuleDefinition;
  values: FormValues;
  errors: Readonly<Record<string, string>>;
  devise: string;
  paysCode?: string;
  isNew: boolean;
  /** The values came back from the new-record autosave. */
  draftRestored?: boolean;
  onClearDraft?: () => void;
  training: boolean;
  canWrite: boolean;
  busy: boolean;
  refs: Readonly<Record<string, readonly ModuleRecord[]>>;
  onChange: (key: string, value: unknown) => void;
  onSubmit: () => void;
  onCancel: () => void;
  onQuickCreate: (field: FieldDefinition) => void;
  onStartTraining: () => void;
  /** What a feature shows under the fields. */
  aside?: ComponentChildren;
}

export function RecordForm(p: RecordFormProps) {
  const { def } = p;
  const layout = useMemo(() => layoutForm(def.champs, { devise: p.devise, paysCode: p.paysCode }), [def, p.devise, p.paysCode]);
  const suggestions = useMemo(() => {
    const out: Record<string, string[]> = {};
    for (const [table, rows] of Object.entries(p.refs)) {
      out[table] = [...new Set(rows.map((r) => recordLabel(r)).filter((l) => l !== ''))];
    }
    return out;
  }, [p.refs]);

  return (
    <form
      class="ws-form"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        p.onSubmit();
      }}
    >
      <div class="ws-form-head">
        <h2>{`${p.isNew ? 'Enregistrer' : 'Modifier'} — ${def.objetCentral}`}</h2>
        {p.isNew && !p.training && (
          <button type="button" class="nv-btn" onClick={p.onStartTraining}>
            S'entraîner sur ce formulaire
          </button>
        )}
      </div>
      {p.draftRestored && (
        <div class="nv-message nv-note" role="status" data-testid="brouillon-restaure">
          <span>Brouillon restauré</span>
          <button type="button" class="nv-btn" data-testid="btn-effacer-brouillon" onClick={p.onClearDraft}>
            Effacer le brouillon
          </button>
        </div>
      )}
      <div class="ws-form-grid orvela-form-grid" {...FORM_GRID_ATTRIBUTES}>
        {layout.champs.map((placement) => {
          const f = placement.field;
          const target = f.type === 'reference' && f.reference ? moduleByTable(f.reference) : undefined;
          return (
            <div
              key={f.cle}
              class="ws-field orvela-form-field"
              {...fieldContainerAttributes(placement)}
              style={{ '--ratio-pct': `${placement.pct}%` }}
            >
              <FieldInput
                placement={placement}
                value={p.values[f.cle]}
                error={p.errors[f.cle]}
                devise={p.devise}
                suggestions={f.reference ? suggestions[f.reference] : undefined}
                quickCreateTitle={target ? `Créer rapidement : ${target.objetCentral}` : undefined}
                onQuickCreate={target && p.canWrite ? () => p.onQuickCreate(f) : undefined}
                onChange={p.onChange}
              />
            </div>
          );
        })}
      </div>
      {p.aside}
      <div class="ws-form-actions">
        <button type="button" class="nv-btn" onClick={p.onCancel}>
          Annuler
        </button>
        <button type="submit" class="nv-btn nv-primary" data-testid="bouton-enregistrer" disabled={p.busy}>
          {p.isNew ? 'Enregistrer' : 'Mettre à jour'}
        </button>
      </div>
    </form>
  );
}
