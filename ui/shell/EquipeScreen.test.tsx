// @vitest-environment happy-dom
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

// Real 600 000-iteration derivations run here; other test files may share the CPU.
const SLOW = { timeout: 15_000 };
vi.setConfig({ testTimeout: 40_000 });
import { closeDb, openDb, TABLE_COMPTES } from '../store/db';
import { readJournalInOrder } from '../store/journal';
import { STRUCTURE_DEFAULTS } from '../domain/identity';
import { createOwner, listAccounts, type Account } from '../access/accounts';
import { EquipeScreen } from './EquipeScreen';

function input(label: string): HTMLInputElement {
  return screen.getByLabelText(label) as HTMLInputElement;
}
function type(label: string, value: string) {
  fireEvent.input(input(label), { target: { value } });
}
function click(text: string) {
  fireEvent.click(screen.getByRole('button', { name: text }));
}

beforeEach(async () => {
  await closeDb();
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => cleanup());

/** The owner, and stored collaborators sharing its salt and PIN digest (PIN 482916). */
async function setUpAccounts(): Promise<{ owner: Account; collab: (over: Partial<Account>) => Promise<Account> }> {
  const owner = await createOwner('Patron', '482916', { ...STRUCTURE_DEFAULTS, niveaux: [], signataireNom: 'Awa Mbemba' });
  const collab = async (over: Partial<Account>): Promise<Account> => {
    const account: Account = {
      ...owner,
      id: 'z-' + (over.identifiant ?? 'x'),
      nom_complet: 'Jean Kaya',
      identifiant: 'jkaya',
      role: 'operateur',
      premier_acces: true,
      ...over,
    };
    await (await openDb()).put(TABLE_COMPTES, account);
    return account;
  };
  return { owner, collab };
}

describe('team screen', () => {
  test('create, list, revoke and reactivate', async () => {
    await setUpAccounts();
    const onAccountsChanged = vi.fn();
    render(<EquipeScreen identifiant="Patron" role="proprietaire" telephoneParDefaut="+242 " onAccountsChanged={onAccountsChanged} />);
    await screen.findByText('Maître');
    expect(input('N° WhatsApp').value).toBe('+242 ');
    expect(input('Nom Wi-Fi').value).toBe('Wi-Fi Équipe');
    expect((screen.getByLabelText('Rôle') as HTMLSelectElement).value).toBe('operateur');
    const message = screen.getByTestId('message-equipe');

    type('Nom complet *', 'Jean Kaya');
    type('Identifiant *', ' JKaya ');
    type('Mot de passe *', 'abcde');
    type('PIN (6 chiffres) *', '1x2y3456');
    expect(input('PIN (6 chiffres) *').value).toBe('123456');
    type('Confirmer le PIN *', '123456');
    click('Créer collaborateur & invitation 15 min');
    await waitFor(() =>
      expect(message.textContent).toBe(
        "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
      ),
    );

    type('Mot de passe *', 'abcdef');
    type('Confirmer le PIN *', '123465');
    click('Créer collaborateur & invitation 15 min');
    await waitFor(() => expect(message.textContent).toBe('Les deux codes PIN ne correspondent pas.'));
    expect(await listAccounts()).toHaveLength(1);

    type('Confirmer le PIN *', '123456');
    type('N° WhatsApp', '+242 06 111 22 33');
    click('Créer collaborateur & invitation 15 min');
    await waitFor(
      () => expect(message.textContent).toMatch(/^Collaborateur créé \(premier accès protégé\)\. Invitation \d{6} valable 15 minutes prête\.$/),
      SLOW,
    );
    expect(input('Nom complet *').value).toBe('');
    expect(input('Identifiant *').value).toBe('');
    expect(input('Mot de passe *').value).toBe('');
    expect(input('PIN (6 chiffres) *').value).toBe('');
    expect(input('Confirmer le PIN *').value).toBe('');
    expect(input('N° WhatsApp').value).toBe('+242 06 111 22 33');
    expect(onAccountsChanged).toHaveBeenCalledTimes(1);

    const row = (await screen.findByText('jkaya')).closest('tr')!;
    expect(Array.from(row.cells).map((c) => c.textContent)).toEqual([
      'jkaya',
      'Jean Kaya',
      'Opérateur',
      'À personnaliser',
      'Actif',
      'Inviter (15 min)Révoquer',
    ]);

    fireEvent.click(screen.getByRole('button', { name: 'Révoquer' }));
    await waitFor(() => expect(message.textContent).toBe('Accès de jkaya révoqué immédiatement.'));
    await screen.findByText('Révoqué');
    expect(screen.queryByRole('button', { name: 'Inviter (15 min)' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Réactiver' }));
    await waitFor(() => expect(message.textContent).toBe('Compte jkaya réactivé.'));
    expect((await listAccounts()).find((a) => a.identifiant === 'jkaya')!.actif).toBe(true);
    const actions = (await readJournalInOrder()).map((e) => e.action);
    expect(actions).toEqual(['INITIALISATION', 'AJOUT_COLLABORATEUR', 'REVOCATION_COLLAB', 'REACTIVATION_COLLAB']);

    fireEvent.click(screen.getByRole('button', { name: 'Inviter (15 min)' }));
    await waitFor(() => expect(message.textContent).toMatch(/^Nouvelle invitation 15 minutes générée pour Jean Kaya : code \d{6}\.$/));
  });

  test('the same identifier in other letter case is refused', async () => {
    await setUpAccounts();
    render(<EquipeScreen identifiant="Patron" role="proprietaire" />);
    await screen.findByText('Maître');
    type('Nom complet *', 'Autre Patron');
    type('Identifiant *', 'PATRON');
    type('Mot de passe *', 'abcdef');
    type('PIN (6 chiffres) *', '654321');
    type('Confirmer le PIN *', '654321');
    click('Créer collaborateur & invitation 15 min');
    await waitFor(() => expect(screen.getByTestId('message-equipe').textContent).toBe('Cet identifiant existe déjà sur cet appareil.'));
    expect(await listAccounts()).toHaveLength(1);
  });

  test('revoking twice at once, a double click and a held Enter each change the account once', async () => {
    const { collab } = await setUpAccounts();
    await collab({ identifiant: 'jkaya' });
    render(<EquipeScreen identifiant="Patron" role="proprietaire" />);
    const message = screen.getByTestId('message-equipe');
    const revoke = await screen.findByRole('button', { name: 'Révoquer' });
    fireEvent.click(revoke, { detail: 1 });
    fireEvent.click(revoke, { detail: 1 });
    await screen.findByText('Révoqué');
    await waitFor(() => expect(message.textContent).toBe('Accès de jkaya révoqué immédiatement.'));

    // The second click of a double click, and key repeats, land on "Réactiver": ignored.
    const reactivate = screen.getByRole('button', { name: 'Réactiver' });
    fireEvent.click(reactivate, { detail: 2 });
    expect(fireEvent.keyDown(reactivate, { key: 'Enter', repeat: true })).toBe(false);
    expect(fireEvent.keyDown(reactivate, { key: 'Enter', repeat: false })).toBe(true);
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getByText('Révoqué')).toBeTruthy();
    expect((await listAccounts()).find((a) => a.identifiant === 'jkaya')!.actif).toBe(false);
    expect((await readJournalInOrder()).map((e) => e.action)).toEqual(['INITIALISATION', 'REVOCATION_COLLAB']);
  });

  test("the collaborator's initial password and PIN are not offered to the browser's password manager", async () => {
    await setUpAccounts();
    render(<EquipeScreen identifiant="Patron" role="proprietaire" />);
    await screen.findByText('Maître');
    for (const label of ['Mot de passe *', 'PIN (6 chiffres) *', 'Confirmer le PIN *']) {
      expect([label, input(label).type, input(label).getAttribute('autocomplete')]).toEqual([label, 'password', 'one-time-code']);
    }
  });
});
