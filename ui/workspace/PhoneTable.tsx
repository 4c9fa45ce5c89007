// The three-column list for phones, with its totals row and the "⋮" row menu.
import { useMemo, useRef } from 'preact/hooks';
import type { FieldDefinition, ModuleRecord } from '../domain/types';
import { columnTotal, formatMontant, isAmountLike } from '../domain/values';
import { shortColumnHeader } from '../domain/layout';
import { fieldByKey, isExample, isPhoneAmountColumn, phoneAlign, phoneColumns, phoneSubline, phoneSublineText, recordLabel } from './listLogic';
import { CellValue } from './cells';
import { useRowWindow } from '../kit/useRowWindow';
import { SelectAllHeader, SelectRowCell, SpacerRow } from './tableParts';
import type { TableProps } from './DesktopTable';

export const PHONE_ROW_HEIGHT = 48;

/**
 * Dates, statuses, counts and amounts keep their full width (an amount cut short is a wrong
 * amount); the other columns, the first one foremost, share what is left and end in "…".
 */
function fitsContent(f: FieldDefinition | undefined): boolean {
  return f?.type === 'date' || f?.type === 'statut' || f?.type === 'entier' || isPhoneAmountColumn(f) || (!!f && isAmountLike(f));
}

export function PhoneTable(p: TableProps & { onActions: (r: ModuleRecord) => void }) {
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const { start, end } = useRowWindow(bodyRef, p.rows.length, PHONE_ROW_HEIGHT);
  const mid = p.def.id;
  const columns = useMemo(() => phoneColumns(p.def), [p.def]);
  const fields = columns.map((k) => fieldByKey(p.def, k));
  const subline = useMemo(() => phoneSubline(p.def), [p.def]);
  const hasAmount = fields.some((f) => isPhoneAmountColumn(f));
  const fit = fields.map((f, i) => i > 0 && fitsContent(f));
  const shrinking = fit.filter((x) => !x).length;
  const columnClass = (i: number) => (fit[i] ? 'ws-col-fit' : 'ws-col-shrink');
  const columnWidth = (i: number) => (fit[i] ? undefined : `${(100 / shrinking).toFixed(2)}%`);
  const totals = useMemo(
    () => (hasAmount ? fields.map((f) => (f && isPhoneAmountColumn(f) ? columnTotal(p.rows, f.cle) : null)) : []),
    [p.rows, p.def, hasAmount],
  );

  return (
    <div class="ws-table-wrap">
      <table class="ws-table ws-table-phone" data-testid={`liste-${mid}`} aria-rowcount={p.rows.length + 1}>
        <thead>
          <tr>
            <SelectAllHeader checked={p.allSelected} onToggleAll={p.onToggleAll} />
            {columns.map((key, i) => {
              const mark = p.sort.column === key ? (p.sort.direction === 'asc' ? ' ▲' : ' ▼') : '';
              return (
                <th key={key} class={columnClass(i)} style={{ textAlign: phoneAlign(fields[i]), width: columnWidth(i) }}>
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
          <SpacerRow count={start} rowHeight={PHONE_ROW_HEIGHT} />
          {p.rows.slice(start, end).map((r, i) => (
            <tr key={r.id} class={subline ? 'ws-row-sub' : undefined} data-record-id={r.id} aria-rowindex={start + i + 2} style={{ height: `${PHONE_ROW_HEIGHT}px` }}>
              <SelectRowCell record={r} checked={p.selected.has(r.id)} onToggle={p.onToggle} />
              {columns.map((key, ci) => (
                <td
                  key={key}
                  data-cle={key}
                  class={`ws-cell-touch ${columnClass(ci)}`}
                  style={{ textAlign: phoneAlign(fields[ci]) }}
                  onClick={() => p.onOpen(r)}
                >
                  {ci === 0 && subline ? (
                    <>
                      <span class="ws-phone-main">
                        {isExample(r) && <span class="ws-badge ws-badge-gris ws-badge-exemple">EX</span>}
                        <CellValue field={fields[ci]} record={r} devise={p.devise} />
                      </span>
                      <span class="ws-phone-sub" data-testid="ligne-client-chambre">
                        {phoneSublineText(subline, r)}
                      </span>
                    </>
                  ) : (
                    <>
                      {ci === 0 && isExample(r) && <span class="ws-badge ws-badge-gris ws-badge-exemple">EX</span>}
                      <CellValue field={fields[ci]} record={r} devise={p.devise} />
                    </>
                  )}
                </td>
              ))}
              <td class="ws-col-menu">
                <button
                  type="button"
                  class="nv-btn nv-icon"
                  data-testid={`btn-actions-ligne-${mid}`}
                  aria-label={`Actions pour ${recordLabel(r)}`}
                  onClick={() => p.onActions(r)}
                >
                  ⋮
                </button>
              </td>
            </tr>
          ))}
          <SpacerRow count={p.rows.length - end} rowHeight={PHONE_ROW_HEIGHT} />
        </tbody>
        {hasAmount && (
          <tfoot>
            <tr class="ws-totals" data-testid={`ligne-totaux-${mid}`}>
              {/* The label also takes the selection column, which holds nothing in this row. */}
              {columns.map((key, i) => (
                <td key={key} colSpan={i === 0 ? 2 : undefined} class={columnClass(i)} style={{ textAlign: i === 0 ? 'left' : phoneAlign(fields[i]) }}>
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
