import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { setRemoteBackend } from '../store/source';
import { freshDatabase } from '../store/testing';
import { dayText } from './days';
import { forgetHotelDaySettings, hotelToday, publishedHotelDay, PUBLISHED_HOTEL_DAY, writeClosedTo, writeDayChange } from './hotelToday';

beforeEach(async () => {
  await freshDatabase();
  forgetHotelDaySettings();
});
afterEach(() => setRemoteBackend(null));

// 05:30 on 6 December, device time.
const EARLY = new Date(2026, 11, 6, 5, 30);

function phoneWith(member: unknown) {
  setRemoteBackend({
    tables: () => ({}),
    save: async () => ({ ok: false, message: 'non' }),
    remove: async () => ({ ok: true }),
    published: (m) => (m === PUBLISHED_HOTEL_DAY ? member : undefined),
  });
}

describe("a phone's hotel date follows the owner's settings", () => {
  test('the principal device publishes its two settings as stored', async () => {
    expect(await publishedHotelDay()).toEqual({ changement_journee: null, jour_hotel: null });
    await writeDayChange('5h00');
    await writeClosedTo('07/12/2026');
    expect(await publishedHotelDay()).toEqual({ changement_journee: '05:00', jour_hotel: '07/12/2026' });
  });

  test.each<[string, unknown, string]>([
    ['no settings published: the owner\'s are not known, the phone keeps its own', undefined, '05/12/2026'],
    ["the owner's change hour, 05:00", { changement_journee: '05:00', jour_hotel: null }, '06/12/2026'],
    ["a day the owner's close moved on to", { changement_journee: '06:00', jour_hotel: '07/12/2026' }, '07/12/2026'],
    ['a member it cannot read: the same', ['05:00'], '05/12/2026'],
  ])('%s', async (_name, member, expected) => {
    // The phone's own store says 07:00 (still the 5th at 05:30): it is not the hotel's setting.
    await writeDayChange('07:00');
    phoneWith(member);
    expect(dayText(await hotelToday(EARLY))).toBe(expected);
  });
});
