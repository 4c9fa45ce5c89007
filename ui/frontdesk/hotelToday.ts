// The hotel date's two settings in `parametres`, and today's hotel date for any screen (the
// dashboard, the board, the cash close's default day). Settings are read once and kept; a change
// made here is told to every screen showing the date.
import { readParametre, writeParametre } from '../store/keyed';
import { isRemoteSource, readPublished, saveSettingJournaled, type JournalLine } from '../store/source';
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

/**
 * The member of the snapshot that carries the owner's two settings to the phones, as stored
 * (`{ changement_journee, jour_hotel }`): a phone's own store has only the defaults.
 */
export const PUBLISHED_HOTEL_DAY = 'journee_hotel';

/** What the principal device publishes under `PUBLISHED_HOTEL_DAY`. */
export async function publishedHotelDay(): Promise<Record<string, unknown>> {
  const [change, closedTo] = await Promise.all([readParametre(DAY_CHANGE_KEY), readParametre(HOTEL_DAY_KEY)]);
  return { [DAY_CHANGE_KEY]: change ?? null, [HOTEL_DAY_KEY]: closedTo ?? null };
}

/** On a phone, the owner's settings from the last snapshot, or null when it carried none. */
function ownersSettings(): HotelDaySettings | null {
  if (!isRemoteSource()) return null;
  const v = readPublished(PUBLISHED_HOTEL_DAY);
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  return hotelDaySettings(o[DAY_CHANGE_KEY], o[HOTEL_DAY_KEY]);
}

/**
 * The settings from the store (on a phone, the owner's as published); when they cannot be read,
 * the last known ones (the defaults at first).
 */
export async function readHotelDaySettings(): Promise<HotelDaySettings> {
  const owners = ownersSettings();
  if (owners) return (cached = owners);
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

/** Stores the hotel date a day close moved on to ("JJ/MM/AAAA"), with its journal line when given (both or neither). */
export async function writeClosedTo(text: string, line?: JournalLine): Promise<void> {
  if (line) await saveSettingJournaled(HOTEL_DAY_KEY, text, line);
  else await writeParametre(HOTEL_DAY_KEY, text);
  changed({ ...(await readHotelDaySettings()) });
}

/** Forgets the settings kept in memory (tests start each on a fresh database). */
export function forgetHotelDaySettings(): void {
  cached = null;
}
