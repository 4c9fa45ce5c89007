// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { DEFAULT_SAVE_MESSAGE, IMAGE_FAILED, SettingsScreen } from './SettingsScreen';
import { defaultStructure, type Structure } from '../domain/identity';
import { saveStructure } from '../store/identity';

vi.mock('../store/identity', async (actual) => ({ ...(await actual<typeof import('../store/identity')>()), saveStructure: vi.fn() }));
const store = vi.mocked(saveStructure);

// Holds the identity in memory the way the shell does.
function Host() {
  const [s, setS] = useState<Structure>(defaultStructure());
  return (
    <SettingsScreen
      structure={s}
      onStructure={setS}
      identifiant="gerant"
      phone={false}
      formPrefs={{ hauteurChampPx: 44, espacementLibellePx: 6 }}
      onFormPrefs={() => undefined}
      onResetFormPrefs={() => undefined}
      onDataChanged={() => undefined}
    />
  );
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const message = () => screen.queryByTestId('message-parametres');

beforeEach(() => store.mockReset());
afterEach(cleanup);

describe('saving the identity', () => {
  test('a store failure is shown and the form stays as typed', async () => {
    store.mockRejectedValueOnce(new Error('Espace de stockage plein'));
    render(<Host />);
    fireEvent.input(field('Entreprise *'), { target: { value: 'Hôtel du Fleuve' } });
    fireEvent.input(field('Signataire'), { target: { value: 'Awa Nzamba' } });
    fireEvent.click(screen.getByRole('button', { name: "Enregistrer l'identité" }));
    await waitFor(() => expect(message()?.textContent).toContain('Enregistrement impossible : Espace de stockage plein.'));
    expect(message()?.getAttribute('role')).toBe('alert');
    expect(field('Entreprise *').value).toBe('Hôtel du Fleuve');
    expect(field('Signataire').value).toBe('Awa Nzamba');

    // A second try that succeeds stores what was typed and confirms.
    store.mockResolvedValueOnce(undefined);
    fireEvent.click(screen.getByRole('button', { name: "Enregistrer l'identité" }));
    await waitFor(() => expect(message()?.textContent).toContain(DEFAULT_SAVE_MESSAGE));
    expect(store.mock.calls[1][0]).toMatchObject({ nomOrganisme: 'Hôtel du Fleuve', signataireNom: 'Awa Nzamba' });
    expect(message()?.getAttribute('role')).toBe('status');
  });

  test('a failed tick keeps the box ticked and says so', async () => {
    store.mockRejectedValueOnce(new DOMException('Quota', 'QuotaExceededError'));
    render(<Host />);
    const box = screen.getByLabelText('Apposer ma signature') as HTMLInputElement;
    fireEvent.click(box);
    await waitFor(() => expect(message()?.textContent).toContain('Enregistrement impossible'));
    expect((screen.getByLabelText('Apposer ma signature') as HTMLInputElement).checked).toBe(true);
  });

  test('an image stored in vain keeps its own message', async () => {
    store.mockRejectedValueOnce(new Error('x'));
    const view = render(<Host />);
    const input = view.getByTestId('fichier-logo') as HTMLInputElement;
    Object.defineProperty(input, 'files', { value: [new File([new Uint8Array([137, 80, 78, 71])], 'logo.png', { type: 'image/png' })] });
    fireEvent.change(input);
    await waitFor(() => expect(message()?.textContent).toContain(IMAGE_FAILED));
  });
});
