import { beforeEach, describe, expect, test } from 'vitest';
import {
  ACTIVITY_CHECK_PERIOD_MS,
  createActivityClock,
  type ActivityClock,
  type ExpiryCause,
} from './activity';

const MIN = 60_000;

/** A clock and timer under the test's control: advance() moves time and fires due intervals. */
class FakeTime {
  t = 1_000_000;
  private timers: { fn: () => void; every: number; next: number }[] = [];
  now = () => this.t;
  setInterval = (fn: () => void, every: number) => {
    const timer = { fn, every, next: this.t + every };
    this.timers.push(timer);
    return timer;
  };
  clearInterval = (h: unknown) => {
    this.timers = this.timers.filter((x) => x !== h);
  };
  advance(ms: number) {
    const end = this.t + ms;
    for (;;) {
      const due = this.timers.filter((x) => x.next <= end).sort((a, b) => a.next - b.next)[0];
      if (!due) break;
      this.t = due.next;
      due.next += due.every;
      due.fn();
    }
    this.t = end;
  }
  get pending() {
    return this.timers.length;
  }
}

class FakeDocument extends EventTarget {
  visibilityState: 'visible' | 'hidden' = 'visible';
  set(state: 'visible' | 'hidden') {
    this.visibilityState = state;
    this.dispatchEvent(new Event('visibilitychange'));
  }
}

let time: FakeTime;
let win: EventTarget;
let doc: FakeDocument;
let expiries: { cause: ExpiryCause; message: string; at: number }[];

function clock(collaborator = false): ActivityClock {
  const c = createActivityClock({
    collaborator,
    onExpire: (cause, message) => expiries.push({ cause, message, at: time.t }),
    now: time.now,
    setInterval: time.setInterval,
    clearInterval: time.clearInterval,
    inputTarget: win,
    visibilityTarget: doc,
  });
  c.start();
  return c;
}

beforeEach(() => {
  time = new FakeTime();
  win = new EventTarget();
  doc = new FakeDocument();
  expiries = [];
});

describe('inactivity', () => {
  test.each([
    [false, 15, "Verrouillage automatique après 15 minutes d'inactivité."],
    [true, 5, "Session Wi-Fi expirée après 5 minutes d'inactivité."],
  ])('collaborator=%s expires at the first check after %i minutes', (collaborator, minutes, message) => {
    const start = time.t;
    clock(collaborator);
    time.advance(minutes * MIN - 1);
    expect(expiries).toEqual([]);
    time.advance(ACTIVITY_CHECK_PERIOD_MS);
    expect(expiries).toHaveLength(1);
    expect(expiries[0].cause).toBe('inactivite');
    expect(expiries[0].message).toBe(message);
    expect(expiries[0].at - start).toBeGreaterThanOrEqual(minutes * MIN);
    expect(expiries[0].at - start).toBeLessThanOrEqual(minutes * MIN + ACTIVITY_CHECK_PERIOD_MS);
  });

  test('exactly at the limit, with checks aligned on it, locks at that check', () => {
    const start = time.t;
    clock();
    time.advance(15 * MIN);
    expect(expiries.map((e) => e.at - start)).toEqual([15 * MIN]);
  });

  test.each(['pointerdown', 'keydown'])('a %s postpones the lock', (type) => {
    const c = clock();
    time.advance(10 * MIN);
    win.dispatchEvent(new Event(type));
    expect(c.lastActivity).toBe(time.t);
    time.advance(14 * MIN);
    expect(expiries).toEqual([]);
    time.advance(1 * MIN + ACTIVITY_CHECK_PERIOD_MS);
    expect(expiries).toHaveLength(1);
  });

  test('other events (mouse moves, scrolling) do not count as activity', () => {
    clock();
    time.advance(10 * MIN);
    win.dispatchEvent(new Event('mousemove'));
    win.dispatchEvent(new Event('scroll'));
    time.advance(5 * MIN + ACTIVITY_CHECK_PERIOD_MS);
    expect(expiries).toHaveLength(1);
  });

  test('expiry stops the clock; a stopped clock never fires and reset restarts the count', () => {
    const c = clock();
    time.advance(16 * MIN);
    expect(expiries).toHaveLength(1);
    expect(c.running).toBe(false);
    expect(time.pending).toBe(0);
    time.advance(60 * MIN);
    expect(expiries).toHaveLength(1);

    c.start();
    time.advance(14 * MIN);
    c.reset();
    time.advance(14 * MIN);
    expect(expiries).toHaveLength(1);
    c.stop();
    time.advance(60 * MIN);
    expect(expiries).toHaveLength(1);
    expect(time.pending).toBe(0);
  });
});

describe('background', () => {
  test.each([
    [false, 15, 'Verrouillage automatique après 15 minutes en arrière-plan.'],
    [true, 5, "Session Wi-Fi fermée après 5 minutes d'inactivité."],
  ])('collaborator=%s: hidden for the limit expires when shown again', (collaborator, minutes, message) => {
    clock(collaborator);
    doc.set('hidden');
    // Background tabs may have their timers suspended: only the visibility change decides here.
    time.t += minutes * MIN;
    doc.set('visible');
    expect(expiries).toEqual([{ cause: 'arriere_plan', message, at: time.t }]);
  });

  test('hidden for 14 minutes does not lock, and the noted time is forgotten', () => {
    clock();
    doc.set('hidden');
    time.t += 14 * MIN;
    win.dispatchEvent(new Event('keydown'));
    doc.set('visible');
    expect(expiries).toEqual([]);
    // A second short absence does not add up with the first one.
    doc.set('hidden');
    time.t += 2 * MIN;
    doc.set('visible');
    expect(expiries).toEqual([]);
  });

  test('the time noted is the first hide, not a repeated hidden event', () => {
    clock();
    doc.set('hidden');
    time.t += 10 * MIN;
    doc.set('hidden');
    time.t += 5 * MIN;
    doc.set('visible');
    expect(expiries.map((e) => e.cause)).toEqual(['arriere_plan']);
  });
});
