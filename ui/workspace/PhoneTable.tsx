// The three-column list for phones, with its totals row and the "⋮" row menu.
import { useMemo, useRef } from 'preact/hooks';
import type { FieldDefinition, ModuleRecord } from '../domain/types';
import { formatMontant, totalOf } from '../domain/values';
import { shortColumnHeader } from '../domain/layout';
import { fieldByKey, isExample, isPhoneAmountColumn, phoneAlign, phoneColumns, recordLabel } from './listLogic';
import { CellValue } from './cells';
import { useRowWindow } from './useRowWindow';
import type { TableProps } from './DesktopTable';

export const PHONE_ROW_HEIGHT = 48;

/** Share of the three data columns in the table width (the rest goes to checkbox and "⋮"). */
const DATA_SHARE = 82;

function columnWeight(index: number, f: FieldDefinition | undefined): number {
  if (index === 0) return 36;
  if (f?.type === 'date') return 28;
  if (f?.type === 'statut' || isPhoneAmountColumn(f)) return 34;
  return 30;
}

export function PhoneTable(p: TableProps & { onActions: (r: ModuleRecord) => void }) {
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const { start, end } = useRowWindow(bodyRef, p.rows.length, PHONE_ROW_HEIGHT);
  const mid = p.def.id;
  const columns = useMemo(() => phoneColumns(p.def), [p.def]);
  const fields = columns.map((k) => fieldByKey(p.def, k));
  const hasAmount = fields.some((f) => isPhoneAmountColumn(f));
  const weights = fields.map((f, i) => columnWeight(i, f));
  const weightSum = weights.reduce((a, b) => a + b, 0);
  const totals = useMemo(
    () => (hasAmount ? fields.map((f) => (f && isPhoneAmountColumn(f) ? totalOf(p.rows, f.cle) : null)) : []),
    [p.rows, p.def, hasAmount],
  );

  return (
    <div class="ws-table-wrap">
      <table class="ws-table ws-table-phone" data-testid={`liste-${mid}`} aria-rowcount={p.rows.length + 1}>
        <thead>
          <tr>
            <th class="ws-col-select">
              <input type="checkbox" aria-label="Tout sélectionner" checked={p.allSelected} onChange={p.onToggleAll} />
            </th>
            {columns.map((key, i) => {
              const mark = p.sort.column === key ? (p.sort.direction === 'asc' ? ' ▲' : ' ▼') : '';
              return (
                <th key={key} style={{ textAlign: phoneAlign(fields[i]), width: `${((weights[i] / weightSum) * DATA_SHARE).toFixed(2)}%` }}>
                  <button type="button" class="ws-sort" onClick={() => p.onSort(key)}>
                    {shortColumnHeader(fields[i]?.libelle ?? key) + mark}
                  </button>
                </th>
              );
            })}
            <th class="ws-col-menu" aria-label="Actions" />
          </tr>
        </thead>
        <tbody ref={bodyRef}>
          {start > 0 && <tr class="ws-spacer" aria-hidden="true" style={{ height: `${start * PHONE_ROW_HEIGHT}px` }} />}
          {p.rows.slice(start, end).map((r, i) => (
            <tr key={r.id} data-record-id={r.id} aria-rowindex={start + i + 2} style={{ height: `${PHONE_ROW_HEIGHT}px` }}>
              <td class="ws-col-select">
                <input
                  type="checkbox"
                  aria-label={`Sélectionner ${recordLabel(r)}`}
                  checked={p.selected.has(r.id)}
                  onChange={() => p.onToggle(r.id)}
                />
              </td>
              {columns.map((key, ci) => (
                <td key={key} data-cle={key} class="ws-cell-touch" style={{ textAlign: phoneAlign(fields[ci]) }} onClick={() => p.onOpen(r)}>
                  {ci === 0 && isExample(r) && <span class="ws-badge ws-badge-gris ws-badge-exemple">EX</span>}
                  <CellValue field={fields[ci]} record={r} devise={p.devise} />
                </td>
              ))}
              <td class="ws-col-menu">
                <button
                  type="button"
                  class="ws-btn ws-btn-icon"
                  data-testid={`btn-actions-ligne-${mid}`}
                  aria-label={`Actions pour ${recordLabel(r)}`}
                  onClick={() => p.onActions(r)}
                >
                  ⋮
                </button>
              </td>
            </tr>
          ))}
          {end < p.rows.length && (
            <tr class="ws-spacer" aria-hidden="true" style={{ height: `${(p.rows.length - end) * PHONE_ROW_HEIGHT}px` }} />
          )}
        </tbody>
        {hasAmount && (
          <tfoot>
            <tr class="ws-totals" data-testid={`ligne-totaux-${mid}`}>
              <td />
              {columns.map((key, i) => (
                <td key={key} style={{ textAlign: i === 0 ? 'left' : phoneAlign(fields[i]) }}>
                  {i === 0 ? `Total (${p.rows.length})` : totals[i] !== null ? formatMontant(totals[i], p.devise) : ''}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}
