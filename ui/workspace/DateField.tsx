// Dual date entry: a masked "JJ/MM/AAAA" text input checked while typing and on leaving, a
// calendar popover (month, year, decades) and the platform's own picker as a fallback.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { JSX, TargetedEvent } from 'preact';
import {
  DATE_REQUIRED_MESSAGE,
  daysInMonth,
  dateSegmentAt,
  isoToDisplay,
  maskDateInput,
  todayDisplay,
  validateDateProgressive,
  validateDateStrict,
} from '../domain/values';
import { useBackHandler } from '../platform/backHandlers';
import './DateField.css';

export const CALENDAR_FIRST_YEAR = 1920;
export const CALENDAR_LAST_YEAR = 2050;
export const MONTH_NAMES = [
  'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin',
  'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre',
] as const;
const WEEKDAYS = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'] as const;
const DOUBLE_TOUCH_MS = 320;

export interface DateFieldProps {
  /** Field key: the input's id and test ids derive from it. */
  id: string;
  /** Shortened form label, without the required mark (added here). */
  label: string;
  value: string;
  required?: boolean;
  /** Message set by the checks before saving; the field's own message is shown first. */
  error?: string;
  /** Tooltip of the label (full label and hint). */
  title?: string;
  /** Element id prefix, so a dialog's input never shares an id with the form beneath it. */
  idPrefix?: string;
  onChange: (value: string) => void;
}

const pad2 = (n: number) => String(n).padStart(2, '0');
const clampYear = (y: number) => Math.min(CALENDAR_LAST_YEAR, Math.max(CALENDAR_FIRST_YEAR, y));

/** Year (full) and month (0-11) of a valid date, else of today. */
function shownMonthOf(value: string): { year: number; month: number } {
  const r = validateDateStrict(value);
  const text = r.valide ? value.trim() : todayDisplay();
  const [, mm, yyyy] = text.split('/');
  return { year: clampYear(Number(yyyy)), month: Number(mm) - 1 };
}

/** The date field of forms and quick create. */
export function DateField(props: DateFieldProps): JSX.Element {
  const { id, label, value, required = false, error, title, idPrefix = '', onChange } = props;
  const [selfError, setSelfError] = useState('');
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(() => shownMonthOf(value));
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const nativeRef = useRef<HTMLInputElement>(null);
  const lastTouchEnd = useRef(0);

  const shownError = selfError || error || '';
  const valid = validateDateStrict(value);
  const validIso = valid.valide ? valid.iso : '';

  const close = () => setOpen(false);
  // An open calendar takes the back step before anything under it.
  useBackHandler(() => (close(), true), open);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      close();
    };
    const onPress = (e: MouseEvent) => {
      if (rootRef.current && e.target instanceof Node && !rootRef.current.contains(e.target)) close();
    };
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('mousedown', onPress);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open]);

  const onInput = (e: TargetedEvent<HTMLInputElement, Event>) => {
    const masked = maskDateInput(e.currentTarget.value);
    // The value may not change (a dropped slash): put the masked text back by hand.
    e.currentTarget.value = masked;
    onChange(masked);
    const r = validateDateProgressive(masked, required);
    setSelfError(r.valide ? '' : r.message);
  };

  const onBlur = (e: TargetedEvent<HTMLInputElement, FocusEvent>) => {
    const text = e.currentTarget.value;
    if (text.trim() === '') {
      setSelfError(required ? DATE_REQUIRED_MESSAGE : '');
      return;
    }
    const r = validateDateStrict(text);
    setSelfError(r.valide ? '' : r.message);
  };

  const selectSegment = (input: HTMLInputElement) => {
    const [start, end] = dateSegmentAt(input.selectionStart ?? 0);
    input.setSelectionRange(start, Math.min(end, input.value.length));
  };

  const onTouchEnd = (e: TargetedEvent<HTMLInputElement, TouchEvent>) => {
    const now = Date.now();
    const input = e.currentTarget;
    if (now - lastTouchEnd.current < DOUBLE_TOUCH_MS) {
      // the caret lands after the touch: select once it is there
      setTimeout(() => selectSegment(input), 0);
      lastTouchEnd.current = 0;
    } else {
      lastTouchEnd.current = now;
    }
  };

  const toggle = () => {
    if (open) {
      close();
      return;
    }
    if (nativeRef.current) nativeRef.current.value = validIso;
    setShown(shownMonthOf(value));
    setOpen(true);
  };

  const commit = (display: string) => {
    onChange(display);
    const r = validateDateStrict(display);
    setSelfError(r.valide ? '' : r.message);
    if (nativeRef.current && r.valide) nativeRef.current.value = r.iso;
    close();
  };

  const onNativeChange = (e: TargetedEvent<HTMLInputElement, Event>) => {
    const iso = e.currentTarget.value;
    if (!iso) return;
    commit(isoToDisplay(iso));
  };

  const openSystemPicker = () => {
    const native = nativeRef.current;
    if (!native) return;
    native.value = validIso;
    try {
      if (typeof native.showPicker === 'function') native.showPicker();
      else native.click();
    } catch {
      native.click();
    }
  };

  const chooseDay = (day: number) => commit(`${pad2(day)}/${pad2(shown.month + 1)}/${shown.year}`);

  const chooseToday = () => {
    const today = todayDisplay();
    onChange(today);
    setSelfError('');
    const r = validateDateStrict(today);
    if (nativeRef.current) nativeRef.current.value = r.valide ? r.iso : '';
    close();
  };

  const firstWeekday = (new Date(shown.year, shown.month, 1).getDay() + 6) % 7;
  const dayCount = daysInMonth(shown.year, shown.month + 1);
  const selectedDay = validIso && Number(validIso.slice(0, 4)) === shown.year && Number(validIso.slice(5, 7)) === shown.month + 1
    ? Number(validIso.slice(8, 10))
    : 0;
  const years: number[] = [];
  for (let y = CALENDAR_FIRST_YEAR; y <= CALENDAR_LAST_YEAR; y++) years.push(y);

  const testId = `champ-${id}`;
  const inputId = `${idPrefix}${testId}`;
  const errorId = `erreur-date-${id}`;
  const errorElementId = `${idPrefix}${errorId}`;

  return (
    <div class="orvela-datefield" ref={rootRef}>
      <label class="ws-label orvela-datefield-label" for={inputId} title={title}>
        <span class="ws-label-text">
          {label}
          {required ? ' *' : ''}
        </span>
      </label>
      <div class="orvela-datefield-row">
        <input
          ref={inputRef}
          id={inputId}
          data-testid={testId}
          data-date-fr="1"
          class="ws-input orvela-datefield-input"
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          aria-invalid={shownError ? 'true' : undefined}
          aria-describedby={shownError ? errorElementId : undefined}
          value={value}
          onInput={onInput}
          onBlur={onBlur}
          onDblClick={(e) => selectSegment(e.currentTarget)}
          onTouchEnd={onTouchEnd}
        />
        <button
          type="button"
          class="orvela-datefield-button"
          data-testid={`calendrier-${id}`}
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${label}`}
          aria-expanded={open}
          onClick={toggle}
        >
          <img src="./icones/calendrier.svg" width={18} height={18} alt="" aria-hidden="true" class="orvela-icon" draggable={false} />
        </button>
        <input
          ref={nativeRef}
          class="orvela-datefield-native"
          type="date"
          data-testid={`datepicker-${id}`}
          tabIndex={-1}
          aria-hidden="true"
          min={`${CALENDAR_FIRST_YEAR}-01-01`}
          max="2100-12-31"
          onChange={onNativeChange}
        />
      </div>
      {open && (
        <div
          class="orvela-cal-popover"
          role="dialog"
          aria-label={`Calendrier ${label}`}
          data-testid={`calendrier-popover-${id}`}
        >
          <div class="orvela-cal-head">
            <button
              type="button"
              title="Reculer de 10 ans"
              data-testid={`cal-decennie-moins-${id}`}
              onClick={() => setShown((s) => ({ ...s, year: Math.max(CALENDAR_FIRST_YEAR, s.year - 10) }))}
            >
              -10a
            </button>
            <select
              aria-label="Mois"
              data-testid={`cal-mois-${id}`}
              value={String(shown.month)}
              onChange={(e) => {
                const month = Number(e.currentTarget.value);
                setShown((s) => ({ ...s, month }));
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
                setShown((s) => ({ ...s, year }));
              }}
            >
              {years.map((y) => (
                <option key={y} value={String(y)}>
                  {y}
                </option>
              ))}
            </select>
            <button
              type="button"
              title="Avancer de 10 ans"
              data-testid={`cal-decennie-plus-${id}`}
              onClick={() => setShown((s) => ({ ...s, year: Math.min(CALENDAR_LAST_YEAR, s.year + 10) }))}
            >
              +10a
            </button>
          </div>
          {/* A plain group: a "grid" role would require rows that this CSS grid does not have. */}
          <div class="orvela-cal-grid" role="group" aria-label="Jours du mois">
            {WEEKDAYS.map((d) => (
              <span key={d} class="orvela-cal-weekday">
                {d}
              </span>
            ))}
            {Array.from({ length: firstWeekday }, (_, i) => (
              <span key={`vide-${i}`} class="orvela-cal-empty" />
            ))}
            {Array.from({ length: dayCount }, (_, i) => i + 1).map((day) => (
              <button
                key={day}
                type="button"
                class={day === selectedDay ? 'orvela-cal-day is-selected' : 'orvela-cal-day'}
                aria-pressed={day === selectedDay}
                onClick={() => chooseDay(day)}
              >
                {day}
              </button>
            ))}
          </div>
          <div class="orvela-cal-foot">
            <button type="button" onClick={chooseToday}>
              Aujourd'hui
            </button>
            <button type="button" title="Sélecteur système" onClick={openSystemPicker}>
              Système
            </button>
            <button type="button" onClick={close}>
              Fermer
            </button>
          </div>
        </div>
      )}
      <div class="orvela-datefield-error" data-testid={errorId} id={errorElementId} role={shownError ? 'alert' : undefined}>
        {shownError}
      </div>
    </div>
  );
}
