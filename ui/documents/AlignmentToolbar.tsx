// The alignment editor's toolbar: the target, the scope, and the horizontal, vertical and
// padding choices; every click applies and is stored by the caller.
import type { CellPresentation, Density, HAlign, VAlign } from './presentation';
import './documents.css';

export type AlignScope = 'cellule' | 'colonne';

export interface AlignTarget {
  /** Record id, or the header row. */
  rowId: string;
  columnKey: string;
  label: string;
}

const H: [HAlign, string][] = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
const V: [VAlign, string][] = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
const PAD: [Density, string][] = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];

export function AlignmentToolbar(p: {
  target: AlignTarget | null;
  scope: AlignScope;
  /** Resolved presentation of the target, or left / middle / global density without one. */
  active: CellPresentation;
  onScope(s: AlignScope): void;
  onH(h: HAlign): void;
  onV(v: VAlign): void;
  onPad(d: Density): void;
  onReset(): void;
}) {
  const choice = <T extends string>(value: T, label: string, current: T, testid: string, onClick: () => void, disabled = false) => (
    <button
      key={value}
      type="button"
      class={`nv-btn nv-small${current === value ? ' nv-primary' : ''}`}
      aria-pressed={current === value}
      data-testid={testid}
      disabled={disabled}
      onClick={onClick}
    >
      {label}
    </button>
  );
  return (
    <div class="align-bar" role="toolbar" aria-label="Alignement et espacement des cellules du tableau" data-testid="barre-alignement-cellules">
      <span class="align-target" data-testid="align-cible-label">
        {p.target ? p.target.label : 'Cliquez sur une cellule du tableau'}
      </span>
      <span class="align-group" role="group" aria-label="Portée">
        <span class="align-group-label">Portée</span>
        {choice('cellule', 'Cellule', p.scope, 'align-portee-cellule', () => p.onScope('cellule'))}
        {choice('colonne', 'Colonne', p.scope, 'align-portee-colonne', () => p.onScope('colonne'))}
      </span>
      <span class="align-group" role="group" aria-label="Horizontal">
        <span class="align-group-label">Horizontal</span>
        {H.map(([v, l]) => choice(v, l, p.active.h, `align-h-${v}`, () => p.onH(v), !p.target))}
      </span>
      <span class="align-group" role="group" aria-label="Vertical">
        <span class="align-group-label">Vertical</span>
        {V.map(([v, l]) => choice(v, l, p.active.v, `align-v-${v}`, () => p.onV(v), !p.target))}
      </span>
      <span class="align-group" role="group" aria-label="Marges">
        <span class="align-group-label">Marges</span>
        {PAD.map(([v, l]) => choice(v, l, p.active.pad, `align-pad-${v}`, () => p.onPad(v)))}
      </span>
      <button type="button" class="nv-btn nv-small" data-testid="align-reset" onClick={p.onReset}>
        Réinitialiser
      </button>
    </div>
  );
}
