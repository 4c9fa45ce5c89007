// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { DateField } from './DateField';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderField(value: string) {
  const onChange = vi.fn();
  const view = render(<DateField id="date_mvt" label="Date garde" value={value} required onChange={onChange} />);
  return { ...view, onChange, input: view.getByTestId('champ-date_mvt') as HTMLInputElement };
}

test('two touch releases less than 320 ms apart select the part under the caret; slower ones do not', () => {
  vi.useFakeTimers();
  const { input } = renderField('20/11/2026');
  input.focus();
  input.setSelectionRange(4, 4);
  fireEvent.touchEnd(input);
  vi.advanceTimersByTime(200);
  fireEvent.touchEnd(input);
  vi.runOnlyPendingTimers();
  expect([input.selectionStart, input.selectionEnd]).toEqual([3, 5]);

  input.setSelectionRange(8, 8);
  fireEvent.touchEnd(input);
  vi.advanceTimersByTime(400);
  fireEvent.touchEnd(input);
  vi.runOnlyPendingTimers();
  expect([input.selectionStart, input.selectionEnd]).toEqual([8, 8]);
});

test('the masked text goes to the form on every keystroke', () => {
  const { input, onChange } = renderField('');
  fireEvent.input(input, { target: { value: '2011' } });
  expect(onChange).toHaveBeenLastCalledWith('20/11');
  expect(input.value).toBe('20/11');
});
