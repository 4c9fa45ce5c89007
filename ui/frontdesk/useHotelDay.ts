// Today's hotel date for a screen that stays open: read from the settings, then followed as the
// clock runs (the date turns at the change hour with the screen open) and as the settings change.
import { useEffect, useState } from 'preact/hooks';
import type { DayNumber } from './days';
import { hotelDayAt, type HotelDaySettings } from './hotelDay';
import { knownHotelDaySettings, onHotelDaySettings, readHotelDaySettings } from './hotelToday';

const TICK_MS = 30_000;

export function useHotelDay(now?: () => Date): { today: DayNumber; settings: HotelDaySettings; ready: boolean } {
  const [settings, setSettings] = useState<{ s: HotelDaySettings; ready: boolean }>(() => ({ s: knownHotelDaySettings(), ready: false }));
  const [, setTick] = useState(0);
  useEffect(() => {
    let live = true;
    readHotelDaySettings().then(
      (s) => live && setSettings({ s, ready: true }),
      () => live && setSettings((prev) => ({ ...prev, ready: true })),
    );
    const stop = onHotelDaySettings((s) => setSettings({ s, ready: true }));
    const timer = setInterval(() => setTick((t) => t + 1), TICK_MS);
    return () => {
      live = false;
      stop();
      clearInterval(timer);
    };
  }, []);
  return { today: hotelDayAt(now ? now() : new Date(), settings.s), settings: settings.s, ready: settings.ready };
}
