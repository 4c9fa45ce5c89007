// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { LAZY_FAILED, LAZY_LOADING, lazyView } from './lazyView';

afterEach(cleanup);

function Greeting(p: { name: string }) {
  return <p>Bonjour {p.name}</p>;
}

test('shows the loading line, then the component with its props; a second use loads nothing', async () => {
  const load = vi.fn(async () => Greeting);
  const View = lazyView(load);
  render(<View name="Awa" />);
  expect(screen.getByRole('status').textContent).toBe(LAZY_LOADING);
  expect(await screen.findByText('Bonjour Awa')).toBeTruthy();
  cleanup();
  render(<View name="Kofi" />);
  expect(screen.getByText('Bonjour Kofi')).toBeTruthy();
  expect(load).toHaveBeenCalledTimes(1);
});

test('a failed load says so with a retry that loads again', async () => {
  const load = vi.fn<() => Promise<typeof Greeting>>().mockRejectedValueOnce(new TypeError('Importing a module script failed.')).mockResolvedValue(Greeting);
  const View = lazyView(load);
  render(<View name="Awa" />);
  const alert = await screen.findByRole('alert');
  expect(alert.textContent).toContain(LAZY_FAILED);
  fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
  expect(await screen.findByText('Bonjour Awa')).toBeTruthy();
  expect(load).toHaveBeenCalledTimes(2);
});

test('quiet: nothing while loading; preload shares the load with the first render', async () => {
  const load = vi.fn(async () => Greeting);
  const View = lazyView(load, { quiet: true });
  const early = View.preload();
  const { container } = render(<View name="Awa" />);
  expect(container.textContent).toBe('');
  await early;
  expect(await screen.findByText('Bonjour Awa')).toBeTruthy();
  expect(load).toHaveBeenCalledTimes(1);
});
