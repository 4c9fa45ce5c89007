// @vitest-environment happy-dom
import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { defaultStructure } from '../domain/identity';
import { loadExamples } from '../store/examples';
import { saveRecord } from '../store/source';
import { freshDatabase } from '../store/testing';
import { CashCloseScreen } from './CashCloseScreen';

const reads = vi.hoisted(() => ({ count: 0 }));
vi.mock('../store/source', async (original) => {
  const actual = await original<typeof import('../store/source')>();
  return {
    ...actual,
    // Answered a task later, so that a screen reading on every render shows as a growing count
    // instead of starving the test of every timer.
    readRows: async (...args: Parameters<typeof actual.readRows>) => {
      reads.count++;
      await new Promise((resolve) => setTimeout(resolve, 0));
      return actual.readRows(...args);
    },
  };
});

beforeEach(async () => {
  await freshDatabase();
  await loadExamples('gerant');
  reads.count = 0;
});
afterEach(cleanup);

const settle = () => new Promise((resolve) => setTimeout(resolve, 50));

test('the cash close reads its table once per version, not once per render', async () => {
  const props = { devise: 'FCFA', structure: defaultStructure(), canWrite: true, identifiant: 'gerant', now: () => new Date(2026, 10, 28, 22, 0), onDataChanged: vi.fn() };
  const view = render(<CashCloseScreen {...props} version={1} />);
  await screen.findByTestId('caisse-par-mode');
  await settle();
  expect(reads.count).toBe(1);

  view.rerender(<CashCloseScreen {...props} version={1} />);
  await settle();
  expect(reads.count).toBe(1);

  view.rerender(<CashCloseScreen {...props} version={2} />);
  await settle();
  expect(reads.count).toBe(2);

  // A committed write (here as a phone's pulled change would land) is read again without any version change.
  await saveRecord('caisse_reception', { id: 'ex-module5-1', montant: 777 }, { user: 'gerant' });
  await settle();
  expect(reads.count).toBe(3);
});
