import { describe, expect, test } from 'vitest';
import { dayText, monthGrid, shiftDecade, shownMonthOf } from './calendar';

describe('month grid (weeks start on Monday)', () => {
  test.each([
    // year, month (0-11), selected ISO, empty cells before the 1st, days, selected day
    [2024, 1, '2024-02-29', 3, 29, 29], // leap February, 1st on a Thursday
    [2023, 1, '2024-02-14', 2, 28, 0], // the selected date is in another year
    [2025, 8, '2025-09-01', 0, 30, 1], // 1st on a Monday: no empty cell
    [2025, 5, '2025-07-10', 6, 30, 0], // 1st on a Sunday: six empty cells; other month
    [1900, 1, '', 3, 28, 0], // 1900 is not a leap year
  ])('%i-%i selected %s', (year, month, iso, leading, days, selected) => {
    expect(monthGrid({ year, month }, iso)).toEqual({ leading, days, selected });
  });
});

test.each([
  ['15/03/1900', { year: 1920, month: 2 }],
  ['31/12/2099', { year: 2050, month: 11 }],
  [' 07/08/2026 ', { year: 2026, month: 7 }],
])('the calendar opens %s on %o', (value, shown) => {
  expect(shownMonthOf(value)).toEqual(shown);
});

test('decades stop at the first and last years; a chosen day is written JJ/MM/AAAA', () => {
  expect([shiftDecade({ year: 1925, month: 4 }, -1), shiftDecade({ year: 2045, month: 4 }, 1), shiftDecade({ year: 2000, month: 4 }, 1)]).toEqual([
    { year: 1920, month: 4 },
    { year: 2050, month: 4 },
    { year: 2010, month: 4 },
  ]);
  expect(dayText({ year: 2026, month: 0 }, 5)).toBe('05/01/2026');
});
