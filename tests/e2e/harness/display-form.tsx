// One module form laid out by the form rules with the grid's stylesheet, to measure it at several widths.
import { render } from 'preact';
import { moduleById } from '../../../ui/domain/catalogue';
import { FORM_GRID_ATTRIBUTES, fieldContainerAttributes, layoutForm } from '../../../ui/domain/layout';
import { DateField } from '../../../ui/workspace/DateField';
import '../../../ui/shell/theme.css';
import '../../../ui/shell/shell.css';
import '../../../ui/workspace/workspace.css';
import '../../../ui/workspace/FormGrid.css';

const params = new URLSearchParams(location.search);
const def = moduleById(params.get('module') ?? 'module2')!;
const layout = layoutForm(def.champs, { devise: params.get('devise') ?? 'FCFA' });

function Form() {
  return (
    <main style={{ maxWidth: '1100px', margin: '16px auto', padding: '0 12px', fontFamily: 'sans-serif' }}>
      <h1 style={{ fontSize: '18px' }}>{`Enregistrer — ${def.objetCentral}`}</h1>
      <div class="ws-form-grid" {...FORM_GRID_ATTRIBUTES}>
        {layout.champs.map((p) => (
          <div key={p.cle} class="ws-field" {...fieldContainerAttributes(p)} style={{ '--ratio-pct': `${p.pct}%` }}>
            {p.field.type === 'date' ? (
              <DateField id={p.cle} label={p.libelleCourt} value="29/11/2026" required={!!p.field.obligatoire} title={p.infobulle} onChange={() => undefined} />
            ) : (
              <>
                <label class="ws-label" for={`champ-${p.cle}`} title={p.infobulle}>
                  <span class="ws-label-text">{p.libelle}</span>
                </label>
                {p.field.type === 'textarea' ? (
                  <textarea id={`champ-${p.cle}`} class="ws-input" rows={3} placeholder={p.placeholder} />
                ) : (
                  <input
                    id={`champ-${p.cle}`}
                    class="ws-input"
                    inputMode={p.field.type === 'entier' || p.field.type === 'montant' ? 'numeric' : 'text'}
                    placeholder={p.placeholder}
                  />
                )}
                <small class="ws-hint">{p.aide}</small>
              </>
            )}
          </div>
        ))}
      </div>
    </main>
  );
}

render(<Form />, document.getElementById('root')!);
