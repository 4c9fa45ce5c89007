// @vitest-environment happy-dom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/preact';
import { defaultStructure } from '../domain/identity';
import { runBack } from '../platform/backHandlers';
import { freshDatabase } from '../store/testing';
import { BackupButtons } from './BackupDialog';

const saved = vi.hoisted(() => ({ calls: [] as string[] }));
vi.mock('../platform/fileSaver', async (original) => ({
  ...(await original<typeof import('../platform/fileSaver')>()),
  saveFile: async (nom: string) => {
    saved.calls.push(nom);
    return { ok: true, chemin: nom, message: `Fichier « ${nom} » téléchargé.` };
  },
}));

beforeEach(async () => {
  await freshDatabase();
  saved.calls = [];
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function setup() {
  const onMessage = vi.fn();
  const r = render(<BackupButtons structure={defaultStructure()} identifiant="proprietaire" onMessage={onMessage} onRestored={vi.fn()} />);
  fireEvent.click(r.getByTestId('btn-exporter-sauvegarde'));
  const type = (v: string) => fireEvent.input(r.getByTestId('phrase-sauvegarde'), { target: { value: v } });
  return { ...r, onMessage, type };
}

test('a short passphrase is refused in the dialog before any derivation; typing clears the message', async () => {
  const derive = vi.spyOn(globalThis.crypto.subtle, 'deriveKey');
  const { getByTestId, queryByTestId, getByRole, type } = setup();
  expect(getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' }).querySelector('h2')?.textContent).toBe('Exporter une sauvegarde chiffrée');
  type('abcde');
  await act(() => void fireEvent.click(getByTestId('btn-valider-sauvegarde')));
  await waitFor(() => expect(getByTestId('erreur-sauvegarde').textContent).toBe('La phrase secrète doit contenir au moins 6 caractères.'));
  expect(derive).not.toHaveBeenCalled();
  type('abcdef');
  expect(queryByTestId('erreur-sauvegarde')).toBeNull();
});

test('while the key is derived the submit is disabled and says so; then the dialog closes with the saver message', async () => {
  const { getByTestId, queryByTestId, onMessage, type } = setup();
  type('      ');
  await act(() => void fireEvent.click(getByTestId('btn-valider-sauvegarde')));
  expect((getByTestId('btn-valider-sauvegarde') as HTMLButtonElement).disabled).toBe(true);
  expect(getByTestId('sauvegarde-en-cours').textContent).toContain('en cours');
  // the back key does not drop a derivation under way
  expect(runBack()).toBe(true);
  expect(queryByTestId('dialogue-sauvegarde')).not.toBeNull();
  await waitFor(() => expect(queryByTestId('dialogue-sauvegarde')).toBeNull(), { timeout: 5000 });
  expect(saved.calls).toEqual([expect.stringMatching(/^nrv-sauvegarde-\d+\.orvela\.json$/)]);
  expect(onMessage).toHaveBeenCalledWith(`Sauvegarde chiffrée AES-256-GCM créée. Fichier « ${saved.calls[0]} » téléchargé.`, false);
});

test('the back key closes the dialog and forgets the passphrase', () => {
  const { getByTestId, queryByTestId, type } = setup();
  type('secret-du-jour');
  let consumed = false;
  act(() => void (consumed = runBack()));
  expect(consumed).toBe(true);
  expect(queryByTestId('dialogue-sauvegarde')).toBeNull();
  expect(runBack()).toBe(false);
  fireEvent.click(getByTestId('btn-exporter-sauvegarde'));
  expect((getByTestId('phrase-sauvegarde') as HTMLInputElement).value).toBe('');
});
