// Calendar days as whole numbers, so that nights, overlaps and board columns are plain integer
// arithmetic. A day number counts days since 01/01/1970 on the calendar itself (no clock, no
// time zone): "today" is read from the device's local date, never from UTC, so a receptionist
// at 00:30 already works on the new day and at 23:59 still on the old one.
import { validateDateStrict } from '../domain/dates';

export type DayNumber = number;

const MS_PER_DAY = 86_400_000;
const DAYS_FR = ['dim.', 'lun.', 'mar.', 'mer.', 'jeu.', 'ven.', 'sam.'];

/** Day number of a "JJ/MM/AAAA" text, or null when it is not a real date. */
export function dayOf(text: unknown): DayNumber | null {
  if (typeof text !== 'string') return null;
  const r = validateDateStrict(text);
  if (!r.valide) return null;
  const [y, m, d] = r.iso.split('-').map(Number);
  return Math.round(Date.UTC(y, m - 1, d) / MS_PER_DAY);
}

/** The device's local calendar day. */
export function localToday(now: Date = new Date()): DayNumber {
  return Math.round(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / MS_PER_DAY);
}

function parts(day: DayNumber): { y: number; m: number; d: number; wd: number } {
  const t = new Date(day * MS_PER_DAY);
  return { y: t.getUTCFullYear(), m: t.getUTCMonth() + 1, d: t.getUTCDate(), wd: t.getUTCDay() };
}

/** Local midnight of a day number (what a form dated by that day is handed). */
export function dayDate(day: DayNumber): Date {
  const { y, m, d } = parts(day);
  return new Date(y, m - 1, d);
}

/** "JJ/MM/AAAA" of a day number. */
export function dayText(day: DayNumber): string {
  const { y, m, d } = parts(day);
  return `${String(d).padStart(2, '0')}/${String(m).padStart(2, '0')}/${String(y).padStart(4, '0')}`;
}

/** Short column heading: "lun. 30/11". */
export function dayHeading(day: DayNumber): { jour: string; date: string } {
  const { m, d, wd } = parts(day);
  return { jour: DAYS_FR[wd], date: `${String(d).padStart(2, '0')}/${String(m).padStart(2, '0')}` };
}

/** Monday of the week holding `day` (weeks start on Monday in France). */
export function mondayOf(day: DayNumber): DayNumber {
  const wd = parts(day).wd;
  return day - ((wd + 6) % 7);
}

/** Nights between two dates (departure − arrival), or null when either date is missing or wrong. */
export function nightsBetween(arrival: unknown, departure: unknown): number | null {
  const a = dayOf(arrival);
  const d = dayOf(departure);
  if (a === null || d === null) return null;
  return d - a;
}
