// The date field's calendar, as plain functions: which month it opens on and how that month's
// grid is laid out.
import { daysInMonth, todayDisplay, validateDateStrict } from '../domain/values';

export const CALENDAR_FIRST_YEAR = 1920;
export const CALENDAR_LAST_YEAR = 2050;
export const MONTH_NAMES = [
  'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin',
  'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre',
] as const;
export const WEEKDAYS = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'] as const;

/** Year (full) and month (0-11) shown by the calendar. */
export interface ShownMonth {
  year: number;
  month: number;
}

const pad2 = (n: number) => String(n).padStart(2, '0');
export const clampYear = (y: number) => Math.min(CALENDAR_LAST_YEAR, Math.max(CALENDAR_FIRST_YEAR, y));

/** The years of the year list, first to last. */
export function calendarYears(): number[] {
  const years: number[] = [];
  for (let y = CALENDAR_FIRST_YEAR; y <= CALENDAR_LAST_YEAR; y++) years.push(y);
  return years;
}

/** The month of a valid date, else of today (the year kept within the calendar's years). */
export function shownMonthOf(value: string): ShownMonth {
  const r = validateDateStrict(value);
  const text = r.valide ? value.trim() : todayDisplay();
  const [, mm, yyyy] = text.split('/');
  return { year: clampYear(Number(yyyy)), month: Number(mm) - 1 };
}

/**
 * The grid of a shown month: empty cells before the 1st (weeks start on Monday), the number of
 * days, and the day of `selectedIso` when it falls in that month (else 0).
 */
export function monthGrid(shown: ShownMonth, selectedIso: string): { leading: number; days: number; selected: number } {
  const leading = (new Date(shown.year, shown.month, 1).getDay() + 6) % 7;
  const days = daysInMonth(shown.year, shown.month + 1);
  const selected =
    selectedIso && Number(selectedIso.slice(0, 4)) === shown.year && Number(selectedIso.slice(5, 7)) === shown.month + 1
      ? Number(selectedIso.slice(8, 10))
      : 0;
  return { leading, days, selected };
}

/** The "JJ/MM/AAAA" text of a day of the shown month. */
export function dayText(shown: ShownMonth, day: number): string {
  return `${pad2(day)}/${pad2(shown.month + 1)}/${shown.year}`;
}

/** Ten years back or forth, never past the calendar's years. */
export function shiftDecade(shown: ShownMonth, direction: -1 | 1): ShownMonth {
  return { ...shown, year: direction < 0 ? Math.max(CALENDAR_FIRST_YEAR, shown.year - 10) : Math.min(CALENDAR_LAST_YEAR, shown.year + 10) };
}
