import { describe, expect, test } from 'vitest';
import { isPhoneMode, type WindowLike } from './viewport';

describe('phone mode', () => {
  const fake = (innerWidth: number, innerHeight: number, coarse = false): WindowLike => ({
    innerWidth,
    innerHeight,
    matchMedia: (q: string) => ({ matches: coarse && q === '(pointer: coarse)' }),
  });
  test.each([
    [639, 800, false, true],
    [640, 800, false, false],
    [640, 500, true, true],
    [920, 500, true, true],
    [921, 500, true, false],
    [800, 501, true, false],
    [800, 400, false, false],
  ])('%i × %i, coarse %s → %s', (w, h, coarse, phone) => {
    expect(isPhoneMode(fake(w, h, coarse))).toBe(phone);
  });
  test('no window: not a phone; zero sizes fall back to the root element, then 1024 × 800', () => {
    expect(isPhoneMode(undefined)).toBe(false);
    expect(isPhoneMode({ innerWidth: 0, innerHeight: 0, document: { documentElement: { clientWidth: 600, clientHeight: 0 } } })).toBe(true);
    expect(isPhoneMode({ innerWidth: 0, innerHeight: 0 })).toBe(false);
  });
});
