// "Planning des chambres": rooms as rows, days as columns, stays and reservations as bars.
// A bar opens its record sheet; an empty cell opens a new reservation for that room and day.
// Only the rows near the viewport are drawn, so hundreds of rooms stay smooth; on a phone the
// board shows one day at a time, one room per line, and a swipe moves between days.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useRowWindow } from '../workspace/useRowWindow';
import { usePhoneMode } from '../workspace/usePhoneMode';
import { boardModel, boardRows, indexByRoom, newReservationValues, type BoardBar, type BoardRow } from './board';
import { dayHeading, dayText, localToday, mondayOf, type DayNumber } from './days';
import { CHAMBRES, occupationsOf, RESERVATIONS, SEJOURS, type Occupation } from './occupancy';
import { readRows } from '../store/source';
import { useTablesRead } from './useFrontDeskTables';
import type { ModuleRecord } from '../domain/types';
import { PhoneBoard } from './PhoneBoard';
import './frontdesk.css';

export interface RoomBoardProps {
  version: unknown;
  canWrite: boolean;
  now?: () => Date;
  onOpenRecord(moduleId: string, recordId: string): void;
  onNewRecord(moduleId: string, values: Record<string, unknown>): void;
}

export const ROW_HEIGHT = 44;
const SPANS = [14, 30, 60] as const;
const MODULE_OF = { sejour: 'module2', reservation: 'module3' } as const;

export function barLabel(o: Occupation): string {
  const kind = o.kind === 'sejour' ? (o.passage ? 'Passage' : 'Séjour') : 'Réservation';
  const dates = o.passage ? `le ${String(o.record.date_arrivee ?? '')}` : `du ${String(o.record.date_arrivee ?? '')} au ${String(o.record.date_depart ?? '')}`;
  return `${kind} ${o.ref}${o.client ? ` — ${o.client}` : ''}, chambre ${o.room}, ${dates}, ${o.statut || 'sans statut'}`;
}

type BoardTables = { chambres: readonly ModuleRecord[]; sejours: readonly ModuleRecord[]; reservations: readonly ModuleRecord[] };
type BoardState = { tables: BoardTables; error: '' } | { tables: null; error: string };

const BOARD_TABLES = [CHAMBRES, SEJOURS, RESERVATIONS];

async function readBoardTables(): Promise<BoardTables> {
  const [chambres, sejours, reservations] = await Promise.all(BOARD_TABLES.map((t) => readRows(t)));
  return { chambres, sejours, reservations };
}

/**
 * The three tables the board draws, from the record source's memory copy (on a phone, the
 * hotel's tables): opening the board again reads nothing, and the cash table is never read for
 * it. Training rows are left out further down.
 */
function useBoardTables(version: unknown): BoardState {
  return useTablesRead(BOARD_TABLES, readBoardTables, version);
}

export function RoomBoard(p: RoomBoardProps) {
  const state = useBoardTables(p.version);
  const phone = usePhoneMode();
  const today = localToday(p.now ? p.now() : new Date());
  const [from, setFrom] = useState<DayNumber>(() => mondayOf(today));
  const [span, setSpan] = useState<number>(14);
  const [phoneDay, setPhoneDay] = useState<DayNumber>(today);

  const index = useMemo(() => (state.tables ? indexByRoom(occupationsOf(state.tables.sejours, state.tables.reservations)) : new Map()), [state.tables]);
  const rows = useMemo(() => boardRows(state.tables?.chambres ?? [], index), [state.tables, index]);
  const model = useMemo(() => boardModel(rows, index, from, span), [rows, index, from, span]);

  const openBar = (o: Occupation) => p.onOpenRecord(MODULE_OF[o.kind], o.record.id);
  const openCell = (row: Pick<BoardRow, 'label'>, day: DayNumber) => p.onNewRecord('module3', newReservationValues(row.label, day));

  return (
    <section class="fd-board-screen" data-testid="ecran-planning">
      <h2 class="nv-screen-title">Planning des chambres</h2>
      {state.error && (
        <p class="fd-error" role="alert">
          {state.error}
        </p>
      )}
      {!state.tables && !state.error && <p class="nv-muted">Chargement des données locales...</p>}
      {state.tables && rows.length === 0 && <p class="nv-muted">Aucune chambre enregistrée dans Chambres et tarifs.</p>}
      {state.tables && rows.length > 0 && phone && (
        <PhoneBoard rows={rows} index={index} day={phoneDay} today={today} canWrite={p.canWrite} onDay={setPhoneDay} onOpenBar={openBar} onOpenCell={openCell} />
      )}
      {state.tables && rows.length > 0 && !phone && (
        <>
          <div class="fd-board-tools">
            <button type="button" class="nv-btn" data-testid="planning-precedent" onClick={() => setFrom((f) => f - 7)}>
              ◀ Semaine précédente
            </button>
            <button type="button" class="nv-btn" data-testid="planning-aujourdhui" onClick={() => setFrom(mondayOf(today))}>
              Aujourd'hui
            </button>
            <button type="button" class="nv-btn" data-testid="planning-suivant" onClick={() => setFrom((f) => f + 7)}>
              Semaine suivante ▶
            </button>
            <span class="fd-board-range" data-testid="planning-periode">
              du {dayText(from)} au {dayText(from + span - 1)}
            </span>
            <label class="fd-board-span">
              Afficher
              <select value={String(span)} onChange={(e) => setSpan(Number((e.target as HTMLSelectElement).value))}>
                {SPANS.map((s) => (
                  <option key={s} value={String(s)}>
                    {s} jours
                  </option>
                ))}
              </select>
            </label>
          </div>
          <Legend />
          <Grid model={model} today={today} canWrite={p.canWrite} onOpenBar={openBar} onOpenCell={openCell} />
        </>
      )}
    </section>
  );
}

function Legend() {
  const items: [string, string][] = [
    ['fd-sejour fd-st-en-cours', 'Séjour en cours'],
    ['fd-sejour fd-st-acompte', 'Séjour avec acompte'],
    ['fd-sejour fd-st-solde', 'Séjour soldé'],
    ['fd-sejour fd-st-cloture', 'Séjour clôturé'],
    ['fd-reservation fd-st-confirmee', 'Réservation confirmée'],
    ['fd-reservation fd-st-arrhes-recues', 'Arrhes reçues'],
    ['fd-reservation fd-st-en-attente', 'Réservation en attente'],
  ];
  return (
    <ul class="fd-legend" aria-label="Légende des couleurs">
      {items.map(([cls, text]) => (
        <li key={cls}>
          <span class={`fd-swatch ${cls}`} aria-hidden="true" />
          {text}
        </li>
      ))}
    </ul>
  );
}

interface GridProps {
  model: ReturnType<typeof boardModel>;
  today: DayNumber;
  canWrite: boolean;
  onOpenBar(o: Occupation): void;
  onOpenCell(row: BoardRow, day: DayNumber): void;
}

function Grid({ model, today, canWrite, onOpenBar, onOpenCell }: GridProps) {
  const bodyRef = useRef<HTMLDivElement>(null);
  const win = useRowWindow(bodyRef, model.rows.length, ROW_HEIGHT);
  const count = model.days.length;
  const style = { '--fd-days': String(count) } as Record<string, string>;
  return (
    <div class={`fd-board fd-span-${count}`} style={style} role="region" aria-label="Planning des chambres, chambres et jours" tabIndex={0} data-testid="planning-grille">
      <div class="fd-board-head" role="presentation">
        <div class="fd-room-cell fd-corner">Chambre</div>
        {model.days.map((d) => {
          const h = dayHeading(d);
          return (
            <div key={d} class={d === today ? 'fd-day fd-today-col' : 'fd-day'} data-testid={d === today ? 'planning-jour-aujourdhui' : undefined}>
              <span>{h.jour}</span>
              <strong>{h.date}</strong>
            </div>
          );
        })}
      </div>
      <div ref={bodyRef} style={{ height: `${model.rows.length * ROW_HEIGHT}px`, position: 'relative' }}>
        {model.rows.slice(win.start, win.end).map((row, i) => (
          <Row
            key={row.key}
            row={row}
            top={(win.start + i) * ROW_HEIGHT}
            days={model.days}
            count={count}
            today={today}
            canWrite={canWrite}
            onOpenBar={onOpenBar}
            onOpenCell={onOpenCell}
          />
        ))}
      </div>
    </div>
  );
}

interface RowProps {
  row: BoardRow;
  top: number;
  days: DayNumber[];
  count: number;
  today: DayNumber;
  canWrite: boolean;
  onOpenBar(o: Occupation): void;
  onOpenCell(row: BoardRow, day: DayNumber): void;
}

/**
 * The day under a click on a row's track. The track draws its day lines as a background and takes
 * clicks itself, rather than holding one element per day: a 60-day board of hundreds of rooms stays
 * light. (Keyboard users create a reservation from the module or from "Aujourd'hui".)
 */
export function dayFromClick(first: DayNumber, count: number, clientX: number, rect: { left: number; width: number }): DayNumber | null {
  if (!(rect.width > 0)) return null;
  const col = Math.floor(((clientX - rect.left) / rect.width) * count);
  return col >= 0 && col < count ? first + col : null;
}

function Row({ row, top, days, count, today, canWrite, onOpenBar, onOpenCell }: RowProps) {
  const maintenance = row.statut === 'Maintenance';
  const todayAt = today - days[0];
  const onTrackClick = (e: MouseEvent) => {
    if (!canWrite || (e.target as Element).closest('.fd-bar')) return;
    const d = dayFromClick(days[0], count, e.clientX, (e.currentTarget as HTMLElement).getBoundingClientRect());
    if (d !== null) onOpenCell(row, d);
  };
  return (
    <div class={maintenance ? 'fd-row fd-maintenance' : 'fd-row'} style={{ top: `${top}px` }} data-testid={`planning-ligne-${row.label}`}>
      <div class="fd-room-cell" title={row.room ? row.statut : 'Chambre absente de Chambres et tarifs'}>
        <strong>{row.label}</strong>
        <span class="fd-room-status">{row.room ? row.statut : 'inconnue'}</span>
      </div>
      <div class={canWrite ? 'fd-track fd-clickable' : 'fd-track'} onClick={onTrackClick} title={canWrite ? `Cliquer un jour libre : nouvelle réservation ${row.label}` : undefined}>
        {todayAt >= 0 && todayAt < count && <div class="fd-today-mark" style={{ left: `${(todayAt / count) * 100}%`, width: `${100 / count}%` }} />}
        {row.bars.map((b) => (
          <Bar key={`${b.occupation.kind}-${b.occupation.record.id}`} bar={b} lanes={row.lanes} count={count} onOpen={onOpenBar} />
        ))}
      </div>
    </div>
  );
}

function Bar({ bar, lanes, count, onOpen }: { bar: BoardBar; lanes: number; count: number; onOpen(o: Occupation): void }) {
  const o = bar.occupation;
  const style = {
    left: `${(bar.left / count) * 100}%`,
    width: `${((bar.right - bar.left) / count) * 100}%`,
    top: `${(bar.lane / lanes) * 100}%`,
    height: `${100 / lanes}%`,
  };
  const cls = `fd-bar ${bar.tone}${bar.suiteAvant ? ' fd-suite-avant' : ''}${bar.suiteApres ? ' fd-suite-apres' : ''}`;
  return (
    <button type="button" class={cls} style={style} title={barLabel(o)} aria-label={barLabel(o)} data-testid={`planning-barre-${o.ref}`} onClick={() => onOpen(o)}>
      <span>{o.passage || !o.client ? o.ref : `${o.ref} — ${o.client}`}</span>
    </button>
  );
}
