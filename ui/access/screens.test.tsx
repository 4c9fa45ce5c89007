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
import { readParametre } from '../store/keyed';
import { STRUCTURE_DEFAULTS } from '../domain/identity';
import { createOwner, listAccounts, type Account } from './accounts';
import { credentialDigest } from './digest';
import { DRAFT_KEY } from './setup';
import { SetupWizard } from './SetupWizard';
import { SignIn } from './SignIn';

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

describe('set-up wizard', () => {
  test('the hotel name asked on step 1 becomes the identity name, also shown on step 2', async () => {
    const onDone = vi.fn();
    render(<SetupWizard onDone={onDone} />);
    type('Nom de votre hôtel', '  Hôtel Le Palmier ');
    click('Configurer ma structure');
    expect(input('Nom de votre structure').value).toBe('  Hôtel Le Palmier ');
    click('Précédent');
    type('Code PIN personnel (6 chiffres) *', '482916');
    type('Confirmer le code PIN *', '482916');
    click('Créer le compte et démarrer');
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1), SLOW);
    expect((await readParametre('structure')) as { nomOrganisme: string }).toMatchObject({ nomOrganisme: 'Hôtel Le Palmier' });
    expect((await readJournalInOrder()).map((e) => e.details)).toEqual(['Hôtel Le Palmier']);
  });

  test('finishing on step 1 keeps the step-2 defaults and stores owner, identity and journal; draft removed', async () => {
    const onDone = vi.fn();
    render(<SetupWizard onDone={onDone} />);
    expect(input('Identifiant du Propriétaire *').value).toBe('proprietaire');
    type('Code PIN personnel (6 chiffres) *', '48a29b16');
    expect(input('Code PIN personnel (6 chiffres) *').value).toBe('482916');
    type('Confirmer le code PIN *', '482916');
    click('Créer le compte et démarrer');
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1), SLOW);
    const [account, structure] = onDone.mock.calls[0] as [Account, typeof STRUCTURE_DEFAULTS];
    expect(structure).toEqual({
      ...STRUCTURE_DEFAULTS,
      niveaux: [],
      nomOrganisme: '',
      villeSignature: 'Brazzaville',
      signataireFonction: 'Le Directeur',
      paysCode: 'CG',
    });
    expect(await readParametre('structure')).toEqual(structure);
    expect(account).toMatchObject({ identifiant: 'proprietaire', role: 'proprietaire', nom_complet: 'proprietaire' });
    expect(account.pin_hash_hex).toBe(await credentialDigest('482916', account.sel_hex));
    expect((await readJournalInOrder()).map((e) => e.action)).toEqual(['INITIALISATION']);
    expect(localStorage.getItem(DRAFT_KEY)).toBeNull();
  });

  test('the draft restores step and every value but the PIN, and never holds the PIN', async () => {
    const first = render(<SetupWizard onDone={() => undefined} />);
    type('Identifiant du Propriétaire *', 'Patron');
    type('Code PIN personnel (6 chiffres) *', '135790');
    type('Confirmer le code PIN *', '135790');
    fireEvent.change(screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *'), { target: { value: 'CD' } });
    click('Configurer ma structure');
    type('Nom de votre structure', 'Hôtel du Fleuve');
    type('Ville de signature', 'Kinshasa');
    type('Nom complet du signataire', 'Awa Mbemba');
    type('Fonction du signataire', 'Gérante');
    const draft = localStorage.getItem(DRAFT_KEY)!;
    expect(JSON.parse(draft)).toEqual({
      etape: 2,
      identifiant: 'Patron',
      nomOrganisme: 'Hôtel du Fleuve',
      paysCode: 'CD',
      villeSignature: 'Kinshasa',
      signataireNom: 'Awa Mbemba',
      signataireFonction: 'Gérante',
    });
    expect(draft).not.toContain('135790');
    first.unmount();

    render(<SetupWizard onDone={() => undefined} />);
    expect(input('Nom de votre structure').value).toBe('Hôtel du Fleuve');
    expect(input('Fonction du signataire').value).toBe('Gérante');
    click('Précédent');
    expect(input('Identifiant du Propriétaire *').value).toBe('Patron');
    expect((screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *') as HTMLSelectElement).value).toBe('CD');
    expect(input('Code PIN personnel (6 chiffres) *').value).toBe('');
    expect(input('Confirmer le code PIN *').value).toBe('');
  });

  test.each([
    ['{not json', 'proprietaire', 1],
    [JSON.stringify({ etape: '2', identifiant: 7, nomOrganisme: 'X' }), 'proprietaire', 1],
    [JSON.stringify({ etape: 2, identifiant: 'chef' }), 'chef', 2],
  ])('draft %s: values of the wrong type are ignored', (raw, identifiant, etape) => {
    localStorage.setItem(DRAFT_KEY, raw);
    render(<SetupWizard onDone={() => undefined} />);
    if (etape === 2) click('Précédent');
    expect(input('Identifiant du Propriétaire *').value).toBe(identifiant);
  });

  test.each([
    ['   ', '123456', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['chef', '12345', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['chef', '123456', '123465', 'Les deux codes PIN ne correspondent pas.'],
    ['chef', '123456', '', 'Les deux codes PIN ne correspondent pas.'],
  ])('finish with identifier %j, PIN %j and confirmation %j is refused', async (identifiant, pin, confirmation, message) => {
    const onDone = vi.fn();
    render(<SetupWizard onDone={onDone} />);
    type('Identifiant du Propriétaire *', identifiant);
    type('Code PIN personnel (6 chiffres) *', pin);
    type('Confirmer le code PIN *', confirmation);
    click('Créer le compte et démarrer');
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(onDone).not.toHaveBeenCalled();
    expect(await listAccounts()).toEqual([]);
  });
});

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

describe('sign-in', () => {
  test('one active account: text input; capitals sign in; a wrong PIN empties the field and retries at once', async () => {
    const { owner } = await setUpAccounts();
    const onSuccess = vi.fn();
    render(<SignIn accounts={[owner]} reason="" onSuccess={onSuccess} />);
    expect(screen.getByText('Session verrouillée — Déverrouillage local par PIN')).toBeTruthy();
    const compte = input('Compte *');
    expect(compte.tagName).toBe('INPUT');
    expect(compte.value).toBe('Patron');
    expect(screen.getByText('Saisissez vos 6 chiffres')).toBeTruthy();

    type('Compte *', '  PATRON ');
    type('Code PIN (6 chiffres) *', '4829');
    expect(screen.getByText('4 / 6 chiffres saisis')).toBeTruthy();
    expect(document.querySelectorAll('.acc-dot-filled')).toHaveLength(4);
    type('Code PIN (6 chiffres) *', '482917');
    expect(screen.getByText('PIN complet — prêt à déverrouiller')).toBeTruthy();
    click("Déverrouiller l'application");
    expect((await screen.findByRole('alert', {}, SLOW)).textContent).toBe('Code PIN incorrect. Veuillez réessayer.');
    expect(input('Code PIN (6 chiffres) *').value).toBe('');

    type('Code PIN (6 chiffres) *', '482916');
    expect(screen.queryByRole('alert')).toBeNull();
    click("Déverrouiller l'application");
    await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1), SLOW);
    expect(onSuccess.mock.calls[0][0]).toEqual(owner);
  });

  test.each([
    ['', '482916', 'Sélectionnez ou saisissez votre identifiant.'],
    ['Patron', '48291', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['inconnu', '482916', 'Identifiant introuvable sur cet appareil.'],
    ['jkaya', '482916', 'Ce compte a été révoqué par le Propriétaire.'],
  ])('name %j with PIN %j: %s', async (name, pin, message) => {
    const { owner, collab } = await setUpAccounts();
    const verify = vi.fn(async () => true);
    render(<SignIn accounts={[owner, await collab({ actif: false })]} onSuccess={() => undefined} verify={verify} />);
    type('Compte *', name);
    type('Code PIN (6 chiffres) *', pin);
    click("Déverrouiller l'application");
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(verify).not.toHaveBeenCalled();
  });

  test('several active accounts: a list of them; a collaborator still on first access unlocks with the initial PIN', async () => {
    const { owner, collab } = await setUpAccounts();
    const jean = await collab({ identifiant: 'jkaya' });
    const revoked = await collab({ identifiant: 'parti', nom_complet: 'Ancien', actif: false });
    const onSuccess = vi.fn();
    render(<SignIn accounts={[owner, revoked, jean]} reason="Session verrouillée manuellement." onSuccess={onSuccess} />);
    expect(screen.getByText('Session verrouillée manuellement.')).toBeTruthy();
    const select = screen.getByLabelText('Compte *') as HTMLSelectElement;
    expect(select.tagName).toBe('SELECT');
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual(['Awa Mbemba (Patron)', 'Jean Kaya (jkaya)']);
    fireEvent.change(select, { target: { value: 'jkaya' } });
    type('Code PIN (6 chiffres) *', '482916');
    click("Déverrouiller l'application");
    await waitFor(() => expect(onSuccess).toHaveBeenCalledTimes(1), SLOW);
    expect(onSuccess.mock.calls[0][0]).toEqual(jean);
  });

  test('the accounts are read at each attempt: one revoked while the screen stood open is refused, its PIN never checked', async () => {
    const { owner, collab } = await setUpAccounts();
    const jean = await collab({ identifiant: 'jkaya' });
    const verify = vi.fn(async () => true);
    const onSuccess = vi.fn();
    render(<SignIn accounts={[owner, jean]} onSuccess={onSuccess} verify={verify} />);
    await collab({ identifiant: 'jkaya', actif: false });
    fireEvent.change(screen.getByLabelText('Compte *'), { target: { value: 'jkaya' } });
    type('Code PIN (6 chiffres) *', '482916');
    click("Déverrouiller l'application");
    expect((await screen.findByRole('alert')).textContent).toBe('Ce compte a été révoqué par le Propriétaire.');
    expect(verify).not.toHaveBeenCalled();
    expect(onSuccess).not.toHaveBeenCalled();
  });

  test('accounts that cannot be read refuse the attempt with a message', async () => {
    const { owner } = await setUpAccounts();
    const verify = vi.fn(async () => true);
    const onSuccess = vi.fn();
    const readAccounts = async (): Promise<Account[]> => {
      throw new DOMException('lecture refusée', 'UnknownError');
    };
    render(<SignIn accounts={[owner]} onSuccess={onSuccess} verify={verify} readAccounts={readAccounts} />);
    type('Code PIN (6 chiffres) *', '482916');
    click("Déverrouiller l'application");
    expect((await screen.findByRole('alert')).textContent).toBe("Les comptes de cet appareil n'ont pas pu être lus. Veuillez réessayer.");
    expect(verify).not.toHaveBeenCalled();
    expect(onSuccess).not.toHaveBeenCalled();
  });

  test('checking state: button disabled with "Vérification...", status text, one check at a time', async () => {
    const { owner } = await setUpAccounts();
    let release!: (ok: boolean) => void;
    const verify = vi.fn(() => new Promise<boolean>((r) => (release = r)));
    render(<SignIn accounts={[owner]} onSuccess={() => undefined} verify={verify} />);
    type('Code PIN (6 chiffres) *', '000000');
    click("Déverrouiller l'application");
    const busy = await screen.findByRole('button', { name: 'Vérification...' });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Vérification sécurisée…')).toBeTruthy();
    fireEvent.submit(busy.closest('form')!);
    expect(verify).toHaveBeenCalledTimes(1);
    release(false);
    expect((await screen.findByRole('alert')).textContent).toBe('Code PIN incorrect. Veuillez réessayer.');
    expect((screen.getByRole('button', { name: "Déverrouiller l'application" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
