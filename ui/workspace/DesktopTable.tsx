// The full list table: selection, the six columns with sort marks, and row actions.
import { useRef } from 'preact/hooks';
import type { ModuleDefinition, ModuleRecord, SortDirection } from '../domain/types';
import { fieldByKey, isExample } from './listLogic';
import { CellValue } from './cells';
import { useRowWindow } from '../kit/useRowWindow';
import { SelectAllHeader, SelectRowCell, SpacerRow } from './tableParts';
import { cellKey, cssPadding, HEADER_ROW, resolveCell, type CellPresentation } from '../documents/presentation';
import type { ModuleDocuments } from '../documents/useModuleDocuments';

export const DESKTOP_ROW_HEIGHT = 44;

export interface TableProps {
  def: ModuleDefinition;
  rows: readonly ModuleRecord[];
  selected: ReadonlySet<string>;
  allSelected: boolean;
  sort: { column: string; direction: SortDirection };
  canWrite: boolean;
  devise: string;
  onToggle: (id: string) => void;
  onToggleAll: () => void;
  onSort: (column: string) => void;
  onOpen: (r: ModuleRecord) => void;
  onEdit: (r: ModuleRecord) => void;
  /** Table presentation preferences and the alignment editor (the phone table ignores them). */
  align?: ModuleDocuments['align'];
}

const cellCss = (c: CellPresentation) => ({ textAlign: c.h, verticalAlign: c.v, padding: cssPadding(c.pad) });

export function DesktopTable(p: TableProps) {
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const { start, end } = useRowWindow(bodyRef, p.rows.length, DESKTOP_ROW_HEIGHT);
  const columns = p.def.colonnes.slice(0, 6);
  const mid = p.def.id;
  const a = p.align;
  const typeOf = (key: string) => fieldByKey(p.def, key)?.type;
  const isTarget = (rowId: string, key: string) => !!a?.target && a.target.rowId === rowId && a.target.columnKey === key;
  const rowNumber = (r: ModuleRecord) => p.rows.indexOf(r) + 1;

  return (
    <div class="ws-table-wrap">
      <table
        class={`ws-table${a?.on ? ' mode-alignement' : ''}`}
        data-testid={`liste-${mid}`}
        aria-rowcount={p.rows.length + 1}
        style={a ? { '--orvela-cell-pad': cssPadding(a.prefs.densiteGlobale) } : undefined}
      >
        <thead>
          <tr>
            <SelectAllHeader checked={p.allSelected} onToggleAll={p.onToggleAll} />
            {columns.map((key) => {
              const f = fieldByKey(p.def, key);
              const mark = p.sort.column === key ? (p.sort.direction === 'asc' ? ' [A-Z]' : ' [Z-A]') : '';
              const pres = a ? resolveCell(a.prefs, HEADER_ROW, key, typeOf(key)) : null;
              return (
                <th
                  key={key}
                  data-col-key={key}
                  class={isTarget(HEADER_ROW, key) ? 'cell-align-active' : undefined}
                  style={pres ? cellCss(pres) : undefined}
                  title={a ? (a.on ? 'Cliquer pour aligner cette colonne' : 'Cliquer pour trier (double-clic pour aligner)') : undefined}
                  onDblClick={a && !a.on ? () => a.openOn(HEADER_ROW, key, 0) : undefined}
                  aria-sort={p.sort.column === key ? (p.sort.direction === 'asc' ? 'ascending' : 'descending') : undefined}
                >
                  <button type="button" class="ws-sort" onClick={() => (a?.on ? a.targetCell(HEADER_ROW, key, 0) : p.onSort(key))}>
                    {(f?.libelle ?? key) + mark}
                  </button>
                </th>
              );
            })}
            <th class="ws-col-actions">Actions</th>
          </tr>
        </thead>
        <tbody ref={bodyRef}>
          <SpacerRow count={start} rowHeight={DESKTOP_ROW_HEIGHT} />
          {p.rows.slice(start, end).map((r, i) => (
            <tr key={r.id} data-record-id={r.id} aria-rowindex={start + i + 2} style={{ height: `${DESKTOP_ROW_HEIGHT}px` }}>
              <SelectRowCell record={r} checked={p.selected.has(r.id)} onToggle={p.onToggle} />
              {columns.map((key, ci) => {
                const pres = a ? resolveCell(a.prefs, r.id, key, typeOf(key)) : null;
                return (
                  <td
                    key={key}
                    data-cle={key}
                    data-cell-key={a ? cellKey(r.id, key) : undefined}
                    data-align-h={pres?.h}
                    data-align-v={pres?.v}
                    data-align-pad={pres?.pad}
                    class={isTarget(r.id, key) ? 'cell-align-active' : undefined}
                    style={pres ? cellCss(pres) : undefined}
                    onClick={a?.on ? () => a.targetCell(r.id, key, rowNumber(r)) : undefined}
                    onDblClick={a && !a.on ? () => a.openOn(r.id, key, rowNumber(r)) : undefined}
                  >
                    {ci === 0 && isExample(r) && <span class="ws-badge ws-badge-gris ws-badge-exemple">EXEMPLE</span>}
                    <CellValue field={fieldByKey(p.def, key)} record={r} devise={p.devise} />
                  </td>
                );
              })}
              <td class="ws-col-actions">
                <button type="button" class="nv-btn nv-small" onClick={() => p.onOpen(r)}>
                  Ouvrir
                </button>
                {p.canWrite && (
                  <button
                    type="button"
                    class="nv-btn nv-small nv-icon"
                    data-testid={`modifier-ligne-${mid}`}
                    aria-label="Modifier"
                    title="Modifier"
                    onClick={() => p.onEdit(r)}
                  >
                    ✎
                  </button>
                )}
              </td>
            </tr>
          ))}
          <SpacerRow count={p.rows.length - end} rowHeight={DESKTOP_ROW_HEIGHT} />
        </tbody>
      </table>
    </div>
  );
}
