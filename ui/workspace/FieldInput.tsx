// One form input by field type. Shared by the module form and the quick-create dialog.
import { useState } from 'preact/hooks';
import type { FieldDefinition } from '../domain/types';
import { filterNumberInput, formatMontant, numberForInput, readTypedAmount } from '../domain/values';
import type { FieldPlacement } from '../domain/layout';
import { DateField } from './DateField';

const PHONE_KEY = /telephone|tel|whatsapp/i;

export interface FieldInputProps {
  placement: FieldPlacement;
  value: unknown;
  error?: string;
  devise: string;
  /** Quick create shows drop-downs without the empty entry. */
  withEmptyChoice?: boolean;
  suggestions?: readonly string[];
  quickCreateTitle?: string;
  onQuickCreate?: () => void;
  /** Element id prefix, so a dialog's inputs never share an id with the form beneath it. */
  idPrefix?: string;
  onChange: (key: string, value: unknown) => void;
}

function text(v: unknown): string {
  return v === undefined || v === null ? '' : String(v);
}

function NumberInput(p: { id: string; field: FieldDefinition; value: unknown; placeholder: string; invalid: boolean; onChange: (v: unknown) => void }) {
  // While focused the typed text stays as typed ("-" on its way to "-500"); the stored value is
  // always the filtered number.
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      id={p.id}
      data-testid={`champ-${p.field.cle}`}
      type="text"
      inputMode="numeric"
      autocomplete="off"
      class="ws-input"
      placeholder={p.placeholder}
      aria-invalid={p.invalid || undefined}
      value={typed ?? numberForInput(p.value, false)}
      onFocus={(e) => {
        // Swap to the raw value at once and select it, so typing replaces the number instead of
        // appending to a value whose length just changed.
        const el = e.currentTarget;
        const raw = numberForInput(p.value, true);
        if (el.value !== raw) {
          el.value = raw;
          el.select();
        }
        setTyped(raw);
      }}
      onBlur={() => setTyped(null)}
      onInput={(e) => {
        const raw = (e.currentTarget as HTMLInputElement).value;
        setTyped(raw);
        p.onChange(p.field.type === 'montant' ? readTypedAmount(raw) : filterNumberInput(raw));
      }}
    />
  );
}

/** What a field's control needs beside the field input's own props. */
interface ControlProps {
  p: FieldInputProps;
  id: string;
  testId: string;
  invalid: boolean;
  change: (v: unknown) => void;
}

/** A reference: typed text with the referenced records as suggestions, and quick create. */
function ReferenceInput({ p, id, testId, invalid, change }: ControlProps) {
  const { placement } = p;
  const f = placement.field;
  const listId = `${p.idPrefix ?? ''}suggestions-${f.cle}`;
  return (
    <div class="ws-ref">
      <input
        id={id}
        data-testid={testId}
        class="ws-input"
        list={listId}
        autocomplete="off"
        placeholder={placement.placeholder}
        aria-invalid={invalid || undefined}
        value={text(p.value)}
        onInput={(e) => change((e.currentTarget as HTMLInputElement).value)}
      />
      <datalist id={listId}>
        {(p.suggestions ?? []).map((s) => (
          <option key={s} value={s} />
        ))}
      </datalist>
      {p.onQuickCreate && (
        <button type="button" class="nv-btn nv-square" title={p.quickCreateTitle} aria-label={p.quickCreateTitle} onClick={p.onQuickCreate}>
          +
        </button>
      )}
    </div>
  );
}

/** The control of every field type but dates. */
function FieldControl(c: ControlProps) {
  const { p, id, testId, invalid, change } = c;
  const { placement } = p;
  const f = placement.field;
  switch (f.type) {
    case 'select':
    case 'statut':
      return (
        <select id={id} data-testid={testId} class="ws-input" aria-invalid={invalid || undefined} value={text(p.value)} onChange={(e) => change((e.currentTarget as HTMLSelectElement).value)}>
          {p.withEmptyChoice !== false && <option value="">Sélectionner...</option>}
          {(f.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
      );
    case 'textarea':
      return (
        <textarea
          id={id}
          data-testid={testId}
          class="ws-input ws-textarea"
          rows={3}
          placeholder={placement.placeholder}
          aria-invalid={invalid || undefined}
          value={text(p.value)}
          onInput={(e) => change((e.currentTarget as HTMLTextAreaElement).value)}
        />
      );
    case 'calcule':
      return (
        <input
          id={id}
          data-testid={testId}
          class="ws-input ws-readonly"
          readOnly
          tabIndex={-1}
          value={typeof p.value === 'number' ? formatMontant(p.value, p.devise) : text(p.value)}
        />
      );
    case 'entier':
    case 'montant':
      return <NumberInput id={id} field={f} value={p.value} placeholder={placement.placeholder} invalid={invalid} onChange={change} />;
    case 'reference':
      return <ReferenceInput {...c} />;
    default:
      return (
        <input
          id={id}
          data-testid={testId}
          type="text"
          inputMode={PHONE_KEY.test(f.cle) ? 'tel' : 'text'}
          class="ws-input"
          placeholder={placement.placeholder}
          aria-invalid={invalid || undefined}
          value={text(p.value)}
          onInput={(e) => change((e.currentTarget as HTMLInputElement).value)}
        />
      );
  }
}

export function FieldInput(p: FieldInputProps) {
  const { placement } = p;
  const f = placement.field;
  const testId = `champ-${f.cle}`;
  const id = `${p.idPrefix ?? ''}${testId}`;
  const change = (v: unknown) => p.onChange(f.cle, v);

  if (f.type === 'date') {
    return (
      <>
        <DateField
          id={f.cle}
          label={placement.libelleCourt}
          value={text(p.value)}
          required={!!f.obligatoire}
          error={p.error}
          title={placement.infobulle}
          idPrefix={p.idPrefix}
          onChange={(v: string) => change(v)}
        />
        <small class="ws-hint">{placement.aide}</small>
      </>
    );
  }

  return (
    <>
      <label for={id} class="ws-label" title={placement.infobulle}>
        <span class="ws-label-text">{placement.libelle}</span>
        <span class="ws-hint-mark" title={placement.aide} aria-hidden="true">
          ?
        </span>
      </label>
      <FieldControl p={p} id={id} testId={testId} invalid={!!p.error} change={change} />
      <small class="ws-hint">{placement.aide}</small>
      {p.error && (
        <small class="ws-error" role="alert">
          {p.error}
        </small>
      )}
    </>
  );
}
