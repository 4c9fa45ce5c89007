// Creating a record of the referenced module from inside a form (a room while entering a stay).
// It shows the first six plain fields and every later required one, so it can always complete.
import { useMemo, useState } from 'preact/hooks';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { computeFields } from '../domain/records';
import { amountRefusals, checkQuickCreate } from '../domain/values';
import { FORM_GRID_ATTRIBUTES, fieldContainerAttributes, layoutForm } from '../domain/layout';
import { newFormValues, quickCreateFields, recordToSave } from './formLogic';
import { saveRecord } from './dataSource';
import { FieldInput } from './FieldInput';
import { Modal } from './dialogs';

export function QuickCreate(p: {
  target: ModuleDefinition;
  devise: string;
  paysCode?: string;
  canWrite: boolean;
  identifiant: string;
  training: boolean;
  /** Records of the target table in this mode (a unique room number is checked against them). */
  existing: readonly ModuleRecord[];
  /** Every row of the target table (generated references skip theirs). */
  allRows: readonly ModuleRecord[];
  /** The day its dates start on (the hotel's date). */
  day?: Date;
  onClose: () => void;
  onCreated: (record: ModuleRecord, answer?: string) => void;
}) {
  const { target } = p;
  const fields = useMemo(() => quickCreateFields(target), [target]);
  const layout = useMemo(() => layoutForm(fields, { devise: p.devise, paysCode: p.paysCode }), [fields, p.devise, p.paysCode]);
  const [values, setValues] = useState(() => newFormValues(target, null, new Date(), p.allRows, p.day));
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (!p.canWrite) {
      setError('Rôle Lecteur : création refusée.');
      return;
    }
    const computed = computeFields(target, values);
    const failure = checkQuickCreate(target.champs, computed, { records: p.existing }) ?? amountRefusals(target.champs, computed)[0];
    if (failure) {
      setError(failure.message);
      return;
    }
    setBusy(true);
    const outcome = await saveRecord(target.table, recordToSave(target, computed, null), p.identifiant, p.training);
    setBusy(false);
    if (!outcome.ok) {
      setError(outcome.message || 'Création rapide refusée.');
      return;
    }
    p.onCreated(outcome.record, outcome.message);
  };

  return (
    <Modal label={`Création rapide : ${target.objetCentral}`} class="ws-quick" onEscape={p.onClose}>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <div class="nv-modal-bar">
          <h2 class="nv-modal-title">{`Création rapide — ${target.objetCentral}`}</h2>
          <button type="button" class="nv-btn nv-ghost" onClick={p.onClose}>
            Fermer
          </button>
        </div>
        <div class="ws-form-grid orvela-form-grid" {...FORM_GRID_ATTRIBUTES}>
          {layout.champs.map((placement) => (
            <div
              key={placement.cle}
              class="ws-field orvela-form-field"
              {...fieldContainerAttributes(placement)}
              style={{ '--ratio-pct': `${placement.pct}%` }}
            >
              <FieldInput
                placement={placement}
                value={values[placement.cle]}
                devise={p.devise}
                withEmptyChoice={false}
                idPrefix="rapide-"
                onChange={(k, v) => setValues((prev) => computeFields(target, { ...prev, [k]: v }))}
              />
            </div>
          ))}
        </div>
        {error && (
          <p class="ws-error ws-quick-error" role="alert">
            {error}
          </p>
        )}
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn" onClick={p.onClose}>
            Annuler
          </button>
          <button type="submit" class="nv-btn nv-primary" disabled={busy}>
            Créer et sélectionner
          </button>
        </div>
      </form>
    </Modal>
  );
}
