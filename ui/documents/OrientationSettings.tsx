// The settings rows of the document orientations: one switch per document type and the reset to
// the recommended orientations. Read afresh each time the settings screen opens.
import { useState } from 'preact/hooks';
import { OrientationSwitch } from './OrientationSwitch';
import { readOrientationPrefs, resetOrientationPrefs, shortLabel, storeOrientation, type DocumentType } from './orientation';

const ROWS: readonly { type: DocumentType; label: string; saved: string }[] = [
  { type: 'fiche', label: 'Fiches individuelles', saved: 'Orientation des fiches individuelles enregistrée : ' },
  { type: 'liste', label: 'États récapitulatifs & tableaux', saved: 'Orientation des états récapitulatifs enregistrée : ' },
  { type: 'vierge', label: 'Fiches vierges terrain (PDF)', saved: 'Orientation des fiches vierges enregistrée : ' },
];

export const ORIENTATIONS_RESET = 'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).';

export function OrientationSettings(p: { onMessage(text: string): void }) {
  const [prefs, setPrefs] = useState(readOrientationPrefs);
  return (
    <div data-testid="bloc-orientation-parametres" class="doc-orient-settings">
      {ROWS.map((row) => (
        <div class="nv-row doc-orient-row" key={row.type}>
          <span class="doc-orient-row-label">{row.label}</span>
          <OrientationSwitch
            full
            type={row.type}
            prefix={`param-orientation-${row.type}`}
            value={prefs[row.type]}
            onChange={(o) => {
              setPrefs(storeOrientation(row.type, o));
              p.onMessage(`${row.saved}${shortLabel(o)}.`);
            }}
          />
        </div>
      ))}
      <div class="nv-row">
        <button
          type="button"
          class="nv-btn"
          data-testid="btn-reset-orientation"
          onClick={() => {
            setPrefs(resetOrientationPrefs());
            p.onMessage(ORIENTATIONS_RESET);
          }}
        >
          Rétablir les recommandations (Portrait / Paysage)
        </button>
      </div>
    </div>
  );
}
