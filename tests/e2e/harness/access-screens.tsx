// One access screen on a fresh database, chosen by ?ecran=assistant|pin|equipe (&theme=sombre).
// Outcomes are exposed on window for the test: __done (wizard / sign-in result), __ready.
import { render } from 'preact';
import '../../../ui/shell/theme.css';
import '../../../ui/shell/shell.css';
import { closeDb, DB_NAME } from '../../../ui/store/db';
import { createAccount, createOwner, listAccounts, setAccountActive, type Account } from '../../../ui/access/accounts';
import { SetupWizard } from '../../../ui/access/SetupWizard';
import { SignIn } from '../../../ui/access/SignIn';
import { EquipeScreen } from '../../../ui/shell/EquipeScreen';
import { STRUCTURE_DEFAULTS } from '../../../ui/domain/identity';

type W = Window & { __done?: unknown; __ready?: boolean };
const w = window as W;
const params = new URLSearchParams(location.search);
const ecran = params.get('ecran') ?? 'assistant';
document.documentElement.dataset.theme = params.get('theme') === 'sombre' ? 'sombre' : 'clair';
document.body.style.margin = '0';
document.body.style.background = 'var(--orvela-page)';
document.body.style.minHeight = '100vh';

async function freshDb() {
  await closeDb();
  await new Promise<void>((resolve) => {
    const r = indexedDB.deleteDatabase(DB_NAME);
    r.onsuccess = r.onerror = r.onblocked = () => resolve();
  });
}

async function setUpAccounts(): Promise<Account[]> {
  await freshDb();
  await createOwner('Patron', '482916', { ...STRUCTURE_DEFAULTS, niveaux: [], nomOrganisme: 'Hôtel du Fleuve', signataireNom: 'Awa Mbemba' });
  const ctx = { utilisateur: 'Patron', lienBase: location.origin };
  await createAccount({ nomComplet: 'Jean Kaya', identifiant: 'jkaya', motDePasse: 'secret1', pin: '111111', confirmationPin: '111111', role: 'operateur', telephone: '+242 06 111 22 33' }, ctx);
  const r = await createAccount({ nomComplet: 'Marie Ngoma', identifiant: 'mngoma', motDePasse: 'secret2', pin: '222222', confirmationPin: '222222', role: 'lecteur', telephone: '' }, ctx);
  if (r.ok) await setAccountActive(r.account.id, false, 'Patron');
  return listAccounts();
}

async function main() {
  const root = document.getElementById('root')!;
  if (ecran === 'assistant') {
    if (params.get('neuf') === '1') {
      await freshDb();
      localStorage.clear();
    }
    render(<SetupWizard onDone={(account, structure) => (w.__done = { account, structure })} />, root);
  } else if (ecran === 'pin') {
    const accounts = await setUpAccounts();
    const reason = params.get('raison') ?? '';
    render(<SignIn accounts={accounts} reason={reason} onSuccess={(account) => (w.__done = { account })} />, root);
  } else {
    await setUpAccounts();
    render(
      <div style={{ padding: '16px', maxWidth: '1100px', margin: '0 auto' }}>
        <EquipeScreen identifiant="Patron" role="proprietaire" telephoneParDefaut="+242 " />
      </div>,
      root,
    );
  }
  w.__ready = true;
}

void main();
