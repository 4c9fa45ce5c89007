// A form with one required date field, for driving the date field in a real browser.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { DateField } from '../../../ui/workspace/DateField';
import { runBack } from '../../../ui/platform/backHandlers';
import '../../../ui/shell/theme.css';
import '../../../ui/shell/shell.css';
import '../../../ui/workspace/workspace.css';
import '../../../ui/workspace/FormGrid.css';

type HarnessWindow = Window & { __escapeBubbled?: number; __changes?: string[] };
const w = window as HarnessWindow;
w.__escapeBubbled = 0;
w.__changes = [];
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') w.__escapeBubbled = (w.__escapeBubbled ?? 0) + 1;
});

function Harness() {
  const params = new URLSearchParams(location.search);
  const [value, setValue] = useState(params.get('valeur') ?? '');
  const [external, setExternal] = useState('');
  return (
    <main style={{ maxWidth: '720px', margin: '24px auto', fontFamily: 'sans-serif', minHeight: '520px' }}>
      <h1 style={{ fontSize: '18px' }}>Nouveau séjour</h1>
      <div data-agencement-adaptatif="1">
        <div class="ws-field" data-profil-largeur="modere" data-ratio-pct="50" data-ligne-form="0" data-mob-col="half" style={{ '--ratio-pct': '50%' }}>
          <DateField
            id="date_arrivee"
            label="Date entrée"
            required
            value={value}
            error={external}
            title="Date entrée — Renseigner : date entrée"
            onChange={(v) => {
              w.__changes!.push(v);
              setValue(v);
            }}
          />
        </div>
        <div class="ws-field" data-profil-largeur="modere" data-ratio-pct="50" data-ligne-form="0" data-mob-col="half" style={{ '--ratio-pct': '50%' }}>
          <label class="ws-label" for="autre">Autre champ</label>
          <input id="autre" class="ws-input" data-testid="autre" />
        </div>
      </div>
      <p>
        Valeur : <output data-testid="valeur">{value}</output>
      </p>
      <button type="button" data-testid="poser-erreur" onClick={() => setExternal('Le champ « Date entrée » est obligatoire.')}>
        Erreur du formulaire
      </button>
    </main>
  );
}

/** The application's back step, as the shell raises it; true when something consumed it. */
(window as unknown as { __back: () => boolean }).__back = runBack;

render(<Harness />, document.getElementById('root')!);
