// The date field's calendar: month and year lists, ten years back or forth, the days of the
// shown month, and "Aujourd'hui", "Système", "Fermer".
import { calendarYears, MONTH_NAMES, monthGrid, shiftDecade, WEEKDAYS, type ShownMonth } from './calendar';

export interface CalendarPopoverProps {
  /** Field key: the test ids derive from it. */
  id: string;
  label: string;
  shown: ShownMonth;
  /** ISO form of the field's valid date, or '' (marks the selected day). */
  selectedIso: string;
  onShow(update: (s: ShownMonth) => ShownMonth): void;
  onChooseDay(day: number): void;
  onToday(): void;
  onSystemPicker(): void;
  onClose(): void;
}

function CalendarHead(p: Pick<CalendarPopoverProps, 'id' | 'shown' | 'onShow'>) {
  const { id, shown } = p;
  return (
    <div class="orvela-cal-head">
      <button type="button" title="Reculer de 10 ans" data-testid={`cal-decennie-moins-${id}`} onClick={() => p.onShow((s) => shiftDecade(s, -1))}>
        -10a
      </button>
      <select
        aria-label="Mois"
        data-testid={`cal-mois-${id}`}
        value={String(shown.month)}
        onChange={(e) => {
          const month = Number(e.currentTarget.value);
          p.onShow((s) => ({ ...s, month }));
        }}
      >
        {MONTH_NAMES.map((m, i) => (
          <option key={m} value={String(i)}>
            {m}
          </option>
        ))}
      </select>
      <select
        aria-label="Année"
        data-testid={`cal-annee-${id}`}
        value={String(shown.year)}
        onChange={(e) => {
          const year = Number(e.currentTarget.value);
          p.onShow((s) => ({ ...s, year }));
        }}
      >
        {calendarYears().map((y) => (
          <option key={y} value={String(y)}>
            {y}
          </option>
        ))}
      </select>
      <button type="button" title="Avancer de 10 ans" data-testid={`cal-decennie-plus-${id}`} onClick={() => p.onShow((s) => shiftDecade(s, 1))}>
        +10a
      </button>
    </div>
  );
}

export function CalendarPopover(p: CalendarPopoverProps) {
  const grid = monthGrid(p.shown, p.selectedIso);
  return (
    <div class="orvela-cal-popover" role="dialog" aria-label={`Calendrier ${p.label}`} data-testid={`calendrier-popover-${p.id}`}>
      <CalendarHead id={p.id} shown={p.shown} onShow={p.onShow} />
      {/* A plain group: a "grid" role would require rows that this CSS grid does not have. */}
      <div class="orvela-cal-grid" role="group" aria-label="Jours du mois">
        {WEEKDAYS.map((d) => (
          <span key={d} class="orvela-cal-weekday">
            {d}
          </span>
        ))}
        {Array.from({ length: grid.leading }, (_, i) => (
          <span key={`vide-${i}`} class="orvela-cal-empty" />
        ))}
        {Array.from({ length: grid.days }, (_, i) => i + 1).map((day) => (
          <button
            key={day}
            type="button"
            class={day === grid.selected ? 'orvela-cal-day is-selected' : 'orvela-cal-day'}
            aria-pressed={day === grid.selected}
            onClick={() => p.onChooseDay(day)}
          >
            {day}
          </button>
        ))}
      </div>
      <div class="orvela-cal-foot">
        <button type="button" onClick={p.onToday}>
          Aujourd'hui
        </button>
        <button type="button" title="Sélecteur système" onClick={p.onSystemPicker}>
          Système
        </button>
        <button type="button" onClick={p.onClose}>
          Fermer
        </button>
      </div>
    </div>
  );
}
