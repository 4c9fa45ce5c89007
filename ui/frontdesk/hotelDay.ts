// The hotel date: the day the front desk works on. It does not turn at midnight — a guest who
// arrives at 01:00 is still last night's arrival — but at a set hour ("Changement de journée",
// 06:00 unless changed), or earlier when a manager closes the day. Pure: the caller passes the
// clock and the two settings.
import { dayOf, dayText, localToday, type DayNumber } from './days';

/** `parametres` keys: the hour the date turns ("HH:MM"), and the date a day close moved on to. */
export const DAY_CHANGE_KEY = 'changement_journee';
export const HOTEL_DAY_KEY = 'jour_hotel';
export const DEFAULT_DAY_CHANGE = '06:00';

export interface HotelDaySettings {
  /** Minutes after midnight at which the hotel date turns. */
  changeMinutes: number;
  /** The hotel date the last day close moved on to, if any. */
  closedTo: DayNumber | null;
}

const HHMM = /^([01]?\d|2[0-3])[:hH]([0-5]\d)$/;

/** Minutes after midnight of an "HH:MM" text, or null when it is not an hour of the day. */
export function parseDayChange(v: unknown): number | null {
  if (typeof v !== 'string') return null;
  const m = HHMM.exec(v.trim());
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

export function dayChangeText(minutes: number): string {
  return `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}`;
}

/** The settings as stored; anything unreadable falls back to 06:00 and no close. */
export function hotelDaySettings(change: unknown, closedTo: unknown): HotelDaySettings {
  return { changeMinutes: parseDayChange(change) ?? (parseDayChange(DEFAULT_DAY_CHANGE) as number), closedTo: dayOf(closedTo) };
}

export const DEFAULT_SETTINGS: HotelDaySettings = hotelDaySettings(DEFAULT_DAY_CHANGE, null);

/**
 * The hotel date at `now` (the device's local time): the calendar day once the change hour has
 * passed, the day before until then; a day close may have moved it on already.
 */
export function hotelDayAt(now: Date, s: HotelDaySettings): DayNumber {
  const minutes = now.getHours() * 60 + now.getMinutes();
  const clock = localToday(now) - (minutes < s.changeMinutes ? 1 : 0);
  return s.closedTo !== null && s.closedTo > clock ? s.closedTo : clock;
}

/**
 * Whether the day may be closed now: never twice ahead of the calendar (the close of the 29th at
 * 23:00 moves to the 30th; the 30th can be closed once the calendar reaches it).
 */
export function mayCloseDay(now: Date, s: HotelDaySettings): boolean {
  return hotelDayAt(now, s) <= localToday(now);
}

/** What the close of `day` stores: the next hotel date. */
export function nextHotelDayText(day: DayNumber): string {
  return dayText(day + 1);
}
