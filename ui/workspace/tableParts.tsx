// Pieces shared by the desktop and phone lists: the selection boxes and the spacer rows that
// stand in for the rows outside the rendered window.
import type { ModuleRecord } from '../domain/types';
import { recordLabel } from './listLogic';

export function SelectAllHeader(p: { checked: boolean; onToggleAll: () => void }) {
  return (
    <th class="ws-col-select">
      <label class="ws-check">
        <input type="checkbox" aria-label="Tout sélectionner" title="Tout sélectionner" checked={p.checked} onChange={p.onToggleAll} />
      </label>
    </th>
  );
}

export function SelectRowCell(p: { record: ModuleRecord; checked: boolean; onToggle: (id: string) => void }) {
  return (
    <td class="ws-col-select">
      {/* The label is the touch target on phones; the box itself stays small. */}
      <label class="ws-check">
        <input
          type="checkbox"
          aria-label={`Sélectionner ${recordLabel(p.record)}`}
          checked={p.checked}
          onChange={() => p.onToggle(p.record.id)}
        />
      </label>
    </td>
  );
}

/** Empty space for `count` rows of `rowHeight` pixels; nothing when there are none. */
export function SpacerRow(p: { count: number; rowHeight: number }) {
  if (p.count <= 0) return null;
  return <tr class="ws-spacer" aria-hidden="true" style={{ height: `${p.count * p.rowHeight}px` }} />;
}
