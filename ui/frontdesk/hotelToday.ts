// The hotel date's two settings in `parametres`, and today's hotel date for any screen (the
// dashboard, the board, the cash close's default day). Settings are read once and kept; a change
// made here is told to every screen showing the date.
import { readParametre, writeParametre } from '../store/keyed';
import type { DayNumber } from './days';
import {
  DAY_CHANGE_KEY,
  dayChangeText,
  DEFAULT_SETTINGS,
  HOTEL_DAY_KEY,
  hotelDayAt,
  hotelDaySettings,
  parseDayChange,
  type HotelDaySettings,
} from './hotelDay';

let cached: HotelDaySettings | null = null;
const listeners = new Set<(s: HotelDaySettings) => void>();

/** The settings as last read (the defaults until then). */
export function knownHotelDaySettings(): HotelDaySettings {
  return cached ?? DEFAULT_SETTINGS;
}

/** The settings from the store; when it cannot be read, the last known ones (the defaults at first). */
export async function readHotelDaySettings(): Promise<HotelDaySettings> {
  let read: [unknown, unknown];
  try {
    read = await Promise.all([readParametre(DAY_CHANGE_KEY), readParametre(HOTEL_DAY_KEY)]);
  } catch {
    return knownHotelDaySettings();
  }
  cached = hotelDaySettings(read[0], read[1]);
  return cached;
}

function changed(s: HotelDaySettings): void {
  cached = s;
  for (const l of [...listeners]) l(s);
}

/** Called whenever a setting is written on this device. */
export function onHotelDaySettings(listener: (s: HotelDaySettings) => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** Today's hotel date (`now` for tests). */
export async function hotelToday(now: Date = new Date()): Promise<DayNumber> {
  return hotelDayAt(now, await readHotelDaySettings().catch(() => knownHotelDaySettings()));
}

export const MSG_BAD_DAY_CHANGE = "Heure invalide : saisissez une heure au format HH:MM (par exemple 06:00).";

/** Stores the hour the date turns; refuses anything that is not an hour of the day. */
export async function writeDayChange(text: string): Promise<string> {
  const minutes = parseDayChange(text);
  if (minutes === null) throw new Error(MSG_BAD_DAY_CHANGE);
  const normalised = dayChangeText(minutes);
  await writeParametre(DAY_CHANGE_KEY, normalised);
  changed({ ...(await readHotelDaySettings()) });
  return normalised;
}

/** Stores the hotel date a day close moved on to ("JJ/MM/AAAA"). */
export async function writeClosedTo(text: string): Promise<void> {
  await writeParametre(HOTEL_DAY_KEY, text);
  changed({ ...(await readHotelDaySettings()) });
}

/** Forgets the settings kept in memory (tests start each on a fresh database). */
export function forgetHotelDaySettings(): void {
  cached = null;
}
