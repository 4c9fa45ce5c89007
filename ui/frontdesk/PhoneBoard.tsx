// The room board at phone width: one day at a time, one room per line; a swipe sideways (or
// the arrows) moves to the previous or next day.
import { useRef } from 'preact/hooks';
import { barTone, UNASSIGNED_KEY, type BoardRow } from './board';
import { dayHeading, dayText, type DayNumber } from './days';
import { holdsNight, ROOM_MAINTENANCE, type Occupation } from './occupancy';
import { ROOM_TO_CLEAN } from './rooms';

type RowHead = Omit<BoardRow, 'bars' | 'lanes'>;

export interface PhoneBoardProps {
  rows: readonly RowHead[];
  index: ReadonlyMap<string, readonly Occupation[]>;
  day: DayNumber;
  today: DayNumber;
  canWrite: boolean;
  onDay(day: DayNumber): void;
  onOpenBar(o: Occupation): void;
  onOpenCell(row: RowHead, day: DayNumber): void;
}

/** What a room line shows on `day`: who sleeps there, who arrives or leaves, passages. */
export function occupationsOnDay(list: readonly Occupation[], day: DayNumber): Occupation[] {
  return list.filter((o) => (o.passage ? o.start === day : holdsNight(o, day) || o.end === day));
}

const SWIPE_PX = 60;

export function PhoneBoard(p: PhoneBoardProps) {
  const touch = useRef<{ x: number; y: number } | null>(null);
  const h = dayHeading(p.day);
  const onTouchStart = (e: TouchEvent) => {
    const t = e.touches[0];
    touch.current = t ? { x: t.clientX, y: t.clientY } : null;
  };
  const onTouchEnd = (e: TouchEvent) => {
    const start = touch.current;
    const t = e.changedTouches[0];
    touch.current = null;
    if (!start || !t) return;
    const dx = t.clientX - start.x;
    const dy = t.clientY - start.y;
    if (Math.abs(dx) >= SWIPE_PX && Math.abs(dx) > 1.5 * Math.abs(dy)) p.onDay(p.day + (dx < 0 ? 1 : -1));
  };
  return (
    <div class="fd-phone" onTouchStart={onTouchStart} onTouchEnd={onTouchEnd} data-testid="planning-telephone">
      <div class="fd-phone-day">
        <button type="button" class="nv-btn" aria-label="Jour précédent" data-testid="planning-jour-precedent" onClick={() => p.onDay(p.day - 1)}>
          ◀
        </button>
        <div class={p.day === p.today ? 'fd-phone-date fd-today-col' : 'fd-phone-date'} data-testid="planning-jour" aria-live="polite">
          {h.jour} {dayText(p.day)}
          {p.day === p.today ? " · aujourd'hui" : ''}
        </div>
        <button type="button" class="nv-btn" aria-label="Jour suivant" data-testid="planning-jour-suivant" onClick={() => p.onDay(p.day + 1)}>
          ▶
        </button>
      </div>
      <ul class="fd-phone-rows">
        {p.rows.map((row) => {
          const here = occupationsOnDay(p.index.get(row.key) ?? [], p.day);
          const night = here.some((o) => holdsNight(o, p.day));
          return (
            <li
              key={row.key}
              class={`fd-phone-row${row.statut === ROOM_MAINTENANCE ? ' fd-maintenance' : ''}${row.room && row.statut.trim() === ROOM_TO_CLEAN ? ' fd-dirty' : ''}`}
              data-testid={`planning-ligne-${row.label}`}
            >
              <div class="fd-room-cell">
                <strong>{row.label}</strong>
                <span class="fd-room-status">{row.room ? row.statut : row.key === UNASSIGNED_KEY ? 'à placer' : 'inconnue'}</span>
              </div>
              <div class="fd-phone-items">
                {here.map((o) => (
                  <button
                    type="button"
                    key={`${o.kind}-${o.record.id}`}
                    class={`fd-bar fd-phone-bar ${barTone(o)}`}
                    data-testid={`planning-barre-${o.ref}`}
                    onClick={() => p.onOpenBar(o)}
                  >
                    {o.ref} — {o.client}
                    {o.late ? ' (Départ en retard)' : o.end === p.day && !o.passage ? ' (départ)' : o.start === p.day && !o.passage ? ' (arrivée)' : ''}
                  </button>
                ))}
                {!night && p.canWrite && row.statut !== ROOM_MAINTENANCE && row.key !== UNASSIGNED_KEY && (
                  <button type="button" class="nv-btn fd-free" aria-label={`Libre · Réserver ${row.label} le ${dayText(p.day)}`} onClick={() => p.onOpenCell(row, p.day)}>
                    Libre · Réserver
                  </button>
                )}
                {!night && row.key !== UNASSIGNED_KEY && (!p.canWrite || row.statut === ROOM_MAINTENANCE) && (
                  <span class="nv-muted">{row.statut === ROOM_MAINTENANCE ? 'Maintenance' : 'Libre'}</span>
                )}
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
