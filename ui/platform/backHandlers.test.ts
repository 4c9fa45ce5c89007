import { describe, expect, test } from 'vitest';
import { createBackRegistry, type BackHandler } from './backHandlers';

describe('back registry', () => {
  // Each row: handlers registered in order (true = consumes), then which ones are removed before
  // the step; expected: whether the step was consumed and which handlers were asked, in order.
  test.each([
    { name: 'empty: nothing consumes', consumes: [], removed: [], consumed: false, asked: [] },
    { name: 'newest consumes first, older ones are not asked', consumes: [true, true], removed: [], consumed: true, asked: [1] },
    { name: 'a declining handler passes the step down', consumes: [true, false], removed: [], consumed: true, asked: [1, 0] },
    { name: 'all decline', consumes: [false, false, false], removed: [], consumed: false, asked: [2, 1, 0] },
    { name: 'a removed handler is skipped', consumes: [true, true], removed: [1], consumed: true, asked: [0] },
    { name: 'removing from the middle keeps the order', consumes: [false, true, false], removed: [1], consumed: false, asked: [2, 0] },
  ])('$name', ({ consumes, removed, consumed, asked }) => {
    const r = createBackRegistry();
    const calls: number[] = [];
    const offs = consumes.map((c, i) => r.register(() => (calls.push(i), c)));
    for (const i of removed) offs[i]();
    expect(r.run()).toBe(consumed);
    expect(calls).toEqual(asked);
  });

  test('unregistering twice removes only its own registration of a shared handler', () => {
    const r = createBackRegistry();
    let n = 0;
    const h: BackHandler = () => (n++, false);
    const first = r.register(h);
    r.register(h);
    first();
    first();
    r.run();
    expect(n).toBe(1);
  });

  test('a handler that removes an older one while running: the removed one is not asked', () => {
    const r = createBackRegistry();
    const calls: string[] = [];
    r.register(() => (calls.push('bottom'), true));
    const offMiddle = r.register(() => (calls.push('middle'), true));
    r.register(() => (calls.push('top'), offMiddle(), false));
    expect(r.run()).toBe(true);
    expect(calls).toEqual(['top', 'bottom']);
  });
});
