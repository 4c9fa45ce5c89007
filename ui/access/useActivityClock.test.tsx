// @vitest-environment happy-dom
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useActivityClock } from './useActivityClock';

const MIN = 60_000;

function Probe(props: { active: boolean; collaborator?: boolean; onExpire: (cause: string, message: string) => void }) {
  const reset = useActivityClock(props.active, props.collaborator ?? false, props.onExpire);
  return (
    <button type="button" onClick={reset}>
      reset
    </button>
  );
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test('runs only while active, on the window and document of the page', () => {
  const onExpire = vi.fn();
  const view = render(<Probe active={false} onExpire={onExpire} />);
  vi.advanceTimersByTime(60 * MIN);
  expect(onExpire).not.toHaveBeenCalled();

  view.rerender(<Probe active onExpire={onExpire} />);
  vi.advanceTimersByTime(10 * MIN);
  fireEvent.keyDown(window, { key: 'a' });
  vi.advanceTimersByTime(14 * MIN);
  expect(onExpire).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1 * MIN + 15_000);
  expect(onExpire).toHaveBeenCalledTimes(1);
  expect(onExpire).toHaveBeenCalledWith('inactivite', "Verrouillage automatique après 15 minutes d'inactivité.");

  // Locked: the shell passes active=false; nothing more fires.
  view.rerender(<Probe active={false} onExpire={onExpire} />);
  vi.advanceTimersByTime(60 * MIN);
  expect(onExpire).toHaveBeenCalledTimes(1);
});

test('reset (sign-in) restarts the count; collaborator devices use 5 minutes', () => {
  const onExpire = vi.fn();
  const view = render(<Probe active collaborator onExpire={onExpire} />);
  vi.advanceTimersByTime(4 * MIN);
  fireEvent.click(view.getByText('reset'));
  vi.advanceTimersByTime(4 * MIN);
  expect(onExpire).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1 * MIN + 15_000);
  expect(onExpire).toHaveBeenCalledWith('inactivite', "Session Wi-Fi expirée après 5 minutes d'inactivité.");
});
