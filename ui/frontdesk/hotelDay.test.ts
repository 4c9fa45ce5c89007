import { afterAll, describe, expect, test } from 'vitest';
import { dayOf, dayText } from './days';
import { hotelDayAt, hotelDaySettings, mayCloseDay, parseDayChange } from './hotelDay';

// Brazzaville time, fixed before the clocks of the tables are built: the hotel date is read from
// the device's local clock.
const tz = process.env.TZ;
process.env.TZ = 'Africa/Brazzaville';
afterAll(() => {
  if (tz === undefined) delete process.env.TZ;
  else process.env.TZ = tz;
});

const at = (d: number, h: number, m: number) => new Date(2026, 10, d, h, m); // November 2026, local time

describe('the hotel date turns at the change hour, not at midnight', () => {
  test.each<[string, Date, string, string | null, string]>([
    ['05:59 is still the evening before', at(30, 5, 59), '06:00', null, '29/11/2026'],
    ['06:01 is the new day', at(30, 6, 1), '06:00', null, '30/11/2026'],
    ['01:00: last night', at(30, 1, 0), '06:00', null, '29/11/2026'],
    ['23:59', at(29, 23, 59), '06:00', null, '29/11/2026'],
    ['midnight as the change hour', at(30, 0, 0), '00:00', null, '30/11/2026'],
    ['04:00 set: 04:30 is the new day', at(30, 4, 30), '04:00', null, '30/11/2026'],
    ['unreadable setting falls back to 06:00', at(30, 5, 0), '25:00', null, '29/11/2026'],
    ['closed at 23:00: already the next day', at(29, 23, 0), '06:00', '30/11/2026', '30/11/2026'],
    ['closed at 02:00: the next day before 06:00', at(30, 2, 0), '06:00', '30/11/2026', '30/11/2026'],
    ['an old close does not hold the date back', at(30, 7, 0), '06:00', '20/11/2026', '30/11/2026'],
    ['across the year end, 05:59', new Date(2027, 0, 1, 5, 59), '06:00', null, '31/12/2026'],
  ])('%s', (_n, now, change, closedTo, expected) => {
    expect(dayText(hotelDayAt(now, hotelDaySettings(change, closedTo)))).toBe(expected);
  });

  test.each<[string, number | null]>([
    ['06:00', 360],
    ['6:30', 390],
    ['23h59', 1439],
    [' 00:00 ', 0],
    ['24:00', null],
    ['06:60', null],
    ['six heures', null],
  ])('the change hour %j reads as %s minutes', (text, minutes) => {
    expect(parseDayChange(text)).toBe(minutes);
  });

  test('a day may be closed once, never a second time ahead of the calendar', () => {
    const none = hotelDaySettings('06:00', null);
    expect(mayCloseDay(at(29, 23, 0), none)).toBe(true); // the 29th, closed at 23:00
    const closed = hotelDaySettings('06:00', '30/11/2026');
    expect(mayCloseDay(at(29, 23, 10), closed)).toBe(false); // the 30th cannot be closed on the 29th
    expect(mayCloseDay(at(30, 22, 0), closed)).toBe(true);
    expect(hotelDayAt(at(30, 22, 0), closed)).toBe(dayOf('30/11/2026'));
  });
});
