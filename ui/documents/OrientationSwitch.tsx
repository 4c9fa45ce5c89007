// The orientation switch: "Portrait" / "Paysage" as a radio group; the full variant adds the
// recommended orientation of its document type.
import { recommendedOrientation, shortLabel, type DocumentType, type Orientation } from './orientation';
import './documents.css';

export function OrientationSwitch(p: {
  value: Orientation;
  onChange(o: Orientation): void;
  type: DocumentType;
  prefix?: string;
  full?: boolean;
}) {
  const prefix = p.prefix ?? 'orientation';
  return (
    <div
      class={`orient-switch${p.full ? ' orient-full' : ''}`}
      role="radiogroup"
      aria-label="Orientation du document A4 (impression et PDF)"
      data-testid={`${prefix}-selecteur`}
    >
      <span class="orient-label">Orientation :</span>
      {(['portrait', 'landscape'] as const).map((o) => (
        <button
          key={o}
          type="button"
          role="radio"
          aria-checked={p.value === o}
          class={`nv-btn nv-small${p.value === o ? ' nv-primary' : ''}`}
          data-testid={`${prefix}-${o}`}
          onClick={() => p.onChange(o)}
        >
          {shortLabel(o)}
        </button>
      ))}
      {p.full && <span class="orient-hint">{`(Recommandé : ${shortLabel(recommendedOrientation(p.type))})`}</span>}
    </div>
  );
}
