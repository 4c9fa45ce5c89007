// Dual date entry: a masked "JJ/MM/AAAA" text input checked while typing and on leaving, a
// calendar popover (month, year, decades) and the platform's own picker as a fallback.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { JSX, RefObject, TargetedEvent } from 'preact';
import {
  DATE_REQUIRED_MESSAGE,
  dateSegmentAt,
  isoToDisplay,
  maskDateInput,
  todayDisplay,
  validateDateProgressive,
  validateDateStrict,
} from '../domain/values';
import { useBackHandler } from '../platform/backHandlers';
import { CALENDAR_FIRST_YEAR, dayText, shownMonthOf } from './calendar';
import { CalendarPopover } from './CalendarPopover';
import './DateField.css';

export { CALENDAR_FIRST_YEAR, CALENDAR_LAST_YEAR, MONTH_NAMES } from './calendar';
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

/** An open calendar closes on Escape, on a press outside the field and on the back step. */
function usePopoverDismiss(open: boolean, rootRef: RefObject<HTMLDivElement | null>, close: () => void): void {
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
}

function selectSegment(input: HTMLInputElement): void {
  const [start, end] = dateSegmentAt(input.selectionStart ?? 0);
  input.setSelectionRange(start, Math.min(end, input.value.length));
}

/** Two touch releases close together select the day, month or year under the caret. */
function useDoubleTouchSelect() {
  const lastTouchEnd = useRef(0);
  return (e: TargetedEvent<HTMLInputElement, TouchEvent>) => {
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
}

/** The field's own message, the calendar's state and every way of entering a date. */
function useDateEntry(props: DateFieldProps) {
  const { value, required = false, onChange } = props;
  const [selfError, setSelfError] = useState('');
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(() => shownMonthOf(value));
  const rootRef = useRef<HTMLDivElement>(null);
  const nativeRef = useRef<HTMLInputElement>(null);
  const valid = validateDateStrict(value);
  const validIso = valid.valide ? valid.iso : '';

  const close = () => setOpen(false);
  usePopoverDismiss(open, rootRef, close);

  const commit = (display: string) => {
    onChange(display);
    const r = validateDateStrict(display);
    setSelfError(r.valide ? '' : r.message);
    if (nativeRef.current && r.valide) nativeRef.current.value = r.iso;
    close();
  };

  return {
    shownError: selfError || props.error || '',
    open,
    shown,
    setShown,
    rootRef,
    nativeRef,
    validIso,
    close,
    onInput: (e: TargetedEvent<HTMLInputElement, Event>) => {
      const masked = maskDateInput(e.currentTarget.value);
      // The value may not change (a dropped slash): put the masked text back by hand.
      e.currentTarget.value = masked;
      onChange(masked);
      const r = validateDateProgressive(masked, required);
      setSelfError(r.valide ? '' : r.message);
    },
    onBlur: (e: TargetedEvent<HTMLInputElement, FocusEvent>) => {
      const text = e.currentTarget.value;
      if (text.trim() === '') {
        setSelfError(required ? DATE_REQUIRED_MESSAGE : '');
        return;
      }
      const r = validateDateStrict(text);
      setSelfError(r.valide ? '' : r.message);
    },
    toggle: () => {
      if (open) {
        close();
        return;
      }
      if (nativeRef.current) nativeRef.current.value = validIso;
      setShown(shownMonthOf(value));
      setOpen(true);
    },
    onNativeChange: (e: TargetedEvent<HTMLInputElement, Event>) => {
      const iso = e.currentTarget.value;
      if (!iso) return;
      commit(isoToDisplay(iso));
    },
    openSystemPicker: () => {
      const native = nativeRef.current;
      if (!native) return;
      native.value = validIso;
      try {
        if (typeof native.showPicker === 'function') native.showPicker();
        else native.click();
      } catch {
        native.click();
      }
    },
    chooseDay: (day: number) => commit(dayText(shown, day)),
    chooseToday: () => {
      const today = todayDisplay();
      onChange(today);
      setSelfError('');
      const r = validateDateStrict(today);
      if (nativeRef.current) nativeRef.current.value = r.valide ? r.iso : '';
      close();
    },
  };
}

/** The date field of forms and quick create. */
export function DateField(props: DateFieldProps): JSX.Element {
  const { id, label, value, required = false, title, idPrefix = '' } = props;
  const d = useDateEntry(props);
  const onTouchEnd = useDoubleTouchSelect();

  const testId = `champ-${id}`;
  const inputId = `${idPrefix}${testId}`;
  const errorId = `erreur-date-${id}`;
  const errorElementId = `${idPrefix}${errorId}`;

  return (
    <div class="orvela-datefield" ref={d.rootRef}>
      <label class="ws-label orvela-datefield-label" for={inputId} title={title}>
        <span class="ws-label-text">
          {label}
          {required ? ' *' : ''}
        </span>
      </label>
      <div class="orvela-datefield-row">
        <input
          id={inputId}
          data-testid={testId}
          data-date-fr="1"
          class="ws-input orvela-datefield-input"
          type="text"
          inputMode="numeric"
          maxLength={10}
          autoComplete="off"
          placeholder="JJ/MM/AAAA"
          aria-invalid={d.shownError ? 'true' : undefined}
          aria-describedby={d.shownError ? errorElementId : undefined}
          value={value}
          onInput={d.onInput}
          onBlur={d.onBlur}
          onDblClick={(e) => selectSegment(e.currentTarget)}
          onTouchEnd={onTouchEnd}
        />
        <button
          type="button"
          class="orvela-datefield-button"
          data-testid={`calendrier-${id}`}
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${label}`}
          aria-expanded={d.open}
          onClick={d.toggle}
        >
          <img src="./icones/calendrier.svg" width={18} height={18} alt="" aria-hidden="true" class="orvela-icon" draggable={false} />
        </button>
        <input
          ref={d.nativeRef}
          class="orvela-datefield-native"
          type="date"
          data-testid={`datepicker-${id}`}
          tabIndex={-1}
          aria-hidden="true"
          min={`${CALENDAR_FIRST_YEAR}-01-01`}
          max="2100-12-31"
          onChange={d.onNativeChange}
        />
      </div>
      {d.open && (
        <CalendarPopover
          id={id}
          label={label}
          shown={d.shown}
          selectedIso={d.validIso}
          onShow={d.setShown}
          onChooseDay={d.chooseDay}
          onToday={d.chooseToday}
          onSystemPicker={d.openSystemPicker}
          onClose={d.close}
        />
      )}
      <div class="orvela-datefield-error" data-testid={errorId} id={errorElementId} role={d.shownError ? 'alert' : undefined}>
        {d.shownError}
      </div>
    </div>
  );
}
