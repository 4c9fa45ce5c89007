// "Planning des chambres": rooms as rows, days as columns, stays and reservations as bars.
// A bar opens its record sheet; an empty cell opens a new reservation for that room and day.
// Only the rows near the viewport are drawn, so hundreds of rooms stay smooth; on a phone the
// board shows one day at a time, one room per line, and a swipe moves between days. "Today" is the
// hotel date; a stay past its departure runs on to tonight ("Départ en retard"); bookings without
// a room have their own line, and a booking whose dates cannot be read is listed above the grid.
import { useMemo, useRef, useState } from 'preact/hooks';
import { useRowWindow } from '../kit/useRowWindow';
import { usePhoneMode } from '../kit/usePhoneMode';
import { boardModel, boardRows, dateErrors, indexByRoom, newReservationValues, UNASSIGNED_KEY, type BoardBar, type BoardRow, type DateError } from './board';
import { dayHeading, dayText, mondayOf, type DayNumber } from './days';
import { CHAMBRES, operational, readBookings, RESERVATIONS, ROOM_MAINTENANCE, SEJOURS, withRoomNames, type Occupation } from './occupancy';
import { MODULE_ID } from '../domain/catalogue';
import { useHotelDay } from './useHotelDay';
import { ROOM_TO_CLEAN } from './rooms';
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
const MODULE_OF = { sejour: MODULE_ID.stays, reservation: MODULE_ID.reservations } as const;

export function barLabel(o: Occupation): string {
  const kind = o.kind === 'sejour' ? (o.passage ? 'Passage' : 'Séjour') : 'Réservation';
  const dates = o.passage ? `le ${String(o.record.date_arrivee ?? '')}` : `du ${String(o.record.date_arrivee ?? '')} au ${String(o.record.date_depart ?? '')}`;
  const room = o.room ? `chambre ${o.room}` : 'sans chambre';
  const late = o.late ? ', Départ en retard' : '';
  const error = o.dateError ? `, date à corriger : ${o.dateError}` : '';
  return `${kind} ${o.ref}${o.client ? ` — ${o.client}` : ''}, ${room}, ${dates}, ${o.statut || 'sans statut'}${late}${error}`;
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
  const { today, ready } = useHotelDay(p.now);
  // Until the user moves, the board follows the hotel date (it may turn while the board is open).
  const [chosenFrom, setFrom] = useState<DayNumber | null>(null);
  const [span, setSpan] = useState<number>(14);
  const [chosenDay, setPhoneDay] = useState<DayNumber | null>(null);
  const from = chosenFrom ?? mondayOf(today);
  const phoneDay = chosenDay ?? today;

  const bookings = useMemo(
    () => (state.tables && ready ? readBookings(state.tables.sejours, state.tables.reservations, false, today) : null),
    [state.tables, ready, today],
  );
  const index = useMemo(
    () => (bookings && state.tables ? indexByRoom(withRoomNames(bookings.occupations, operational(state.tables.chambres))) : new Map<string, Occupation[]>()),
    [bookings, state.tables],
  );
  const rows = useMemo(() => boardRows(state.tables?.chambres ?? [], index), [state.tables, index]);
  const model = useMemo(() => boardModel(rows, index, from, span), [rows, index, from, span]);
  const loaded = state.tables !== null && ready;
  const errors = useMemo(() => (bookings ? dateErrors(bookings.unplaced, bookings.occupations) : []), [bookings]);

  const openBar = (o: Occupation) => p.onOpenRecord(MODULE_OF[o.kind], o.record.id);
  const openCell = (row: Pick<BoardRow, 'key' | 'label' | 'room'>, day: DayNumber) => {
    if (row.key !== UNASSIGNED_KEY) p.onNewRecord(MODULE_ID.reservations, newReservationValues(row.label, day, row.room));
  };

  return (
    <section class="fd-board-screen" data-testid="ecran-planning">
      <h2 class="nv-screen-title">Planning des chambres</h2>
      {state.error && (
        <p class="fd-error" role="alert">
          {state.error}
        </p>
      )}
      {!loaded && !state.error && <p class="nv-muted">Chargement des données locales...</p>}
      {errors.length > 0 && <DateErrors errors={errors} onOpen={(e) => p.onOpenRecord(MODULE_OF[e.kind], e.record.id)} />}
      {loaded && rows.length === 0 && <p class="nv-muted">Aucune chambre enregistrée dans Chambres et tarifs.</p>}
      {loaded && rows.length > 0 && phone && (
        <PhoneBoard rows={rows} index={index} day={phoneDay} today={today} canWrite={p.canWrite} onDay={setPhoneDay} onOpenBar={openBar} onOpenCell={openCell} />
      )}
      {loaded && rows.length > 0 && !phone && (
        <>
          <div class="fd-board-tools">
            <button type="button" class="nv-btn" data-testid="planning-precedent" onClick={() => setFrom(from - 7)}>
              ◀ Semaine précédente
            </button>
            <button type="button" class="nv-btn" data-testid="planning-aujourdhui" onClick={() => setFrom(null)}>
              Aujourd'hui
            </button>
            <button type="button" class="nv-btn" data-testid="planning-suivant" onClick={() => setFrom(from + 7)}>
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
    ['fd-sejour fd-st-en-cours fd-retard', 'Départ en retard'],
    ['fd-reservation fd-date-erreur', 'Date à corriger'],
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
  const maintenance = row.statut === ROOM_MAINTENANCE;
  const todayAt = today - days[0];
  const clickable = canWrite && row.key !== UNASSIGNED_KEY;
  const onTrackClick = (e: MouseEvent) => {
    if (!clickable || (e.target as Element).closest('.fd-bar')) return;
    const d = dayFromClick(days[0], count, e.clientX, (e.currentTarget as HTMLElement).getBoundingClientRect());
    if (d !== null) onOpenCell(row, d);
  };
  return (
    <div class={`fd-row${maintenance ? ' fd-maintenance' : ''}${isDirtyRow(row) ? ' fd-dirty' : ''}`} style={{ top: `${top}px` }} data-testid={`planning-ligne-${row.label}`}>
      <div class="fd-room-cell" title={row.room ? row.statut : row.key === UNASSIGNED_KEY ? 'Réservations sans numéro de chambre' : 'Chambre absente de Chambres et tarifs'}>
        <strong>{row.label}</strong>
        <span class="fd-room-status">{roomStatusText(row)}</span>
      </div>
      <div class={clickable ? 'fd-track fd-clickable' : 'fd-track'} onClick={onTrackClick} title={clickable ? `Cliquer un jour libre : nouvelle réservation ${row.label}` : undefined}>
        {todayAt >= 0 && todayAt < count && <div class="fd-today-mark" style={{ left: `${(todayAt / count) * 100}%`, width: `${100 / count}%` }} />}
        {row.bars.map((b) => (
          <Bar key={`${b.occupation.kind}-${b.occupation.record.id}`} bar={b} lanes={row.lanes} count={count} onOpen={onOpenBar} />
        ))}
      </div>
    </div>
  );
}

/** A room still to clean: marked on its line, so the receptionist does not give it out as ready. */
export function isDirtyRow(row: Pick<BoardRow, 'room' | 'statut'>): boolean {
  return row.room !== undefined && row.statut.trim() === ROOM_TO_CLEAN;
}

/** Under a room's number: its status, "inconnue" for a number no room has, "à placer" for bookings without a room. */
export function roomStatusText(row: Pick<BoardRow, 'key' | 'room' | 'statut'>): string {
  if (row.room) return row.statut;
  return row.key === UNASSIGNED_KEY ? 'à placer' : 'inconnue';
}

function DateErrors({ errors, onOpen }: { errors: readonly DateError[]; onOpen(e: DateError): void }) {
  return (
    <div class="fd-date-errors" role="alert" data-testid="planning-erreurs-dates">
      <strong>Dates à corriger :</strong>
      <ul>
        {errors.map((e) => (
          <li key={`${e.kind}-${e.record.id}`} data-testid={`planning-erreur-${e.ref}`}>
            {e.kind === 'sejour' ? 'Séjour' : 'Réservation'} {e.ref}
            {e.room ? `, chambre ${e.room}` : ''} — {e.message}
            {e.drawn ? ' (placé sur sa première nuit)' : ' (absent de la grille)'}{' '}
            <button type="button" class="nv-btn" aria-label={`Ouvrir ${e.ref}`} onClick={() => onOpen(e)}>
              Ouvrir
            </button>
          </li>
        ))}
      </ul>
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
