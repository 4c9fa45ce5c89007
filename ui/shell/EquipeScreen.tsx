// The team screen of the principal device: create collaborators (each gets a 15-minute
// invitation), see every account, revoke or reactivate collaborators. It sits in the shell
// because it composes the accounts with the collaboration server and the sync packages.
import { useEffect, useRef, useState } from 'preact/hooks';
import { listAccounts, createAccount, setAccountActive, type Account } from '../access/accounts';
import { addInvitation, buildInvitation, linkBase, type Invitation } from '../access/invitations';
import { permissionsFor, roleLabel } from '../access/roles';
import { CollaboratorFormFields, useCollaboratorForm } from '../access/CollaboratorForm';
import { CollabInvitationSection, CollabServerSection, type EquipeCollabProps } from '../collab/EquipeCollab';
import { SyncButtons } from '../exchange/SyncButtons';
import '../access/access.css';

export interface EquipeScreenProps {
  /** `identifiant` of the signed-in account (journal user). */
  identifiant: string | null;
  role: string;
  /** Initial messaging number: the country's dialling code and a space. */
  telephoneParDefaut?: string;
  /** Collaboration server status, for the base of invitation links (page origin when stopped). */
  serveur?: { actif?: boolean; url_base?: string } | null;
  /**
   * After a creation or a toggle, with the reloaded list: the shell keeps it and, while the
   * collaboration server runs, publishes a fresh snapshot (and pulls after a toggle).
   */
  onAccountsChanged?: (accounts: Account[], cause: 'creation' | 'activation') => void;
  /** A new invitation was stored (the list is the stored one, newest first). */
  onInvitation?: (invitation: Invitation, invitations: Invitation[]) => void;
  /** The collaboration server card, current invitation and code check (principal device). */
  collab?: EquipeCollabProps;
  /** A sync package changed the records: the dashboard counts again. */
  onDataChanged?: () => void;
}

export function EquipeScreen({ identifiant, role, telephoneParDefaut = '', serveur, onAccountsChanged, onInvitation, onDataChanged, collab }: EquipeScreenProps) {
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const { form, set, onPin, clearCredentials } = useCollaboratorForm(telephoneParDefaut);

  const reload = async (): Promise<Account[]> => {
    const list = await listAccounts();
    setAccounts(list);
    return list;
  };

  useEffect(() => {
    reload().catch((e) => setMessage(errorText(e)));
  }, []);

  const { switching, setActive } = useAccountSwitch(async (account, actif) => {
    const r = await setAccountActive(account.id, actif, identifiant);
    if (r.ok) {
      const list = await reload();
      onAccountsChanged?.(list, 'activation');
    }
    setMessage(r.message);
  }, setMessage);

  if (!permissionsFor(role).canManageTeam) return null;

  const create = async (e: Event) => {
    e.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      const r = await createAccount(
        {
          nomComplet: form.nomComplet,
          identifiant: form.identifiant,
          motDePasse: form.motDePasse,
          pin: form.pin,
          confirmationPin: form.confirmationPin,
          role: form.role,
          telephone: form.telephone,
        },
        { utilisateur: identifiant, lienBase: linkBase(serveur) },
      );
      if (!r.ok) {
        setMessage(r.message);
        return;
      }
      clearCredentials();
      const list = await reload();
      onInvitation?.(r.invitation, r.invitations);
      onAccountsChanged?.(list, 'creation');
      setMessage(r.message);
    } catch (err) {
      setMessage(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const invite = async (account: Account) => {
    try {
      const invitation = buildInvitation(account, linkBase(serveur));
      const list = await addInvitation(invitation);
      onInvitation?.(invitation, list);
      setMessage(`Nouvelle invitation 15 minutes générée pour ${account.nom_complet} : code ${invitation.code}.`);
    } catch (err) {
      setMessage(errorText(err));
    }
  };

  return (
    <section class="acc-equipe" data-testid="ecran-equipe">
      {collab ? (
        <CollabServerSection {...collab} onMessage={setMessage}>
          <MessageBox message={message} />
        </CollabServerSection>
      ) : (
        <MessageBox message={message} />
      )}

      <div class="acc-card acc-wide">
        <h3 class="acc-card-title">Créer un collaborateur &amp; générer son invitation (15 min)</h3>
        <CollaboratorFormFields form={form} set={set} onPin={onPin} busy={busy} onSubmit={create} />
        {collab && <CollabInvitationSection {...collab} networkName={form.nomWifi} onMessage={setMessage} />}

        <AccountsTable accounts={accounts} switching={switching} onInvite={invite} onSetActive={setActive} />
        <SyncButtons identifiant={identifiant} onMessage={setMessage} onDataChanged={onDataChanged} />
      </div>
    </section>
  );
}

function MessageBox({ message }: { message: string }) {
  return (
    <div class="nv-message" data-testid="message-equipe" role="status" aria-live="polite">
      {message}
    </div>
  );
}

/**
 * Revocation or reactivation, one account at a time: the running account's button is disabled
 * meanwhile, and a press while one runs is ignored. The state set is the one the button showed
 * when pressed, so a repeated press cannot undo it.
 */
function useAccountSwitch(apply: (account: Account, actif: boolean) => Promise<void>, onError: (text: string) => void) {
  const [switching, setSwitching] = useState<string | null>(null);
  const switchingRef = useRef<string | null>(null);
  const setActive = async (account: Account, actif: boolean) => {
    if (switchingRef.current) return;
    switchingRef.current = account.id;
    setSwitching(account.id);
    try {
      await apply(account, actif);
    } catch (err) {
      onError(errorText(err));
    } finally {
      switchingRef.current = null;
      setSwitching(null);
    }
  };
  return { switching, setActive };
}

/**
 * The second click of a double click, and the key repeats of a held Enter or Space, would land
 * on the same button after it has turned from "Révoquer" into "Réactiver": only a deliberate
 * press counts.
 */
function deliberateClick(e: MouseEvent): boolean {
  return e.detail <= 1;
}
function ignoreKeyRepeat(e: KeyboardEvent): void {
  if (e.repeat && (e.key === 'Enter' || e.key === ' ')) e.preventDefault();
}

function AccountsTable({
  accounts,
  switching,
  onInvite,
  onSetActive,
}: {
  accounts: readonly Account[];
  switching: string | null;
  onInvite: (a: Account) => void;
  onSetActive: (a: Account, actif: boolean) => void;
}) {
  return (
    // Focusable so that the keyboard can scroll the columns a phone cannot show at once.
    <div class="acc-table-wrap" role="region" tabIndex={0} aria-label="Comptes de l'équipe">
      <table class="acc-table">
        <thead>
          <tr>
            <th>Identifiant</th>
            <th>Nom</th>
            <th>Rôle</th>
            <th>Premier accès</th>
            <th>Statut</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {accounts.map((a) => {
            const owner = a.role === 'proprietaire';
            return (
              <tr key={a.id}>
                <td>{a.identifiant}</td>
                <td>{a.nom_complet}</td>
                <td>{roleLabel(a.role)}</td>
                <td>
                  {owner ? '—' : a.premier_acces === true ? (
                    <span class="acc-badge acc-orange">À personnaliser</span>
                  ) : (
                    <span class="acc-badge acc-green">Personnalisé</span>
                  )}
                </td>
                <td>{a.actif === true ? <span class="acc-badge acc-green">Actif</span> : <span class="acc-badge acc-red">Révoqué</span>}</td>
                <td>
                  {owner ? (
                    'Maître'
                  ) : (
                    <div class="acc-row-actions">
                      {a.actif === true && (
                        <button type="button" class="nv-btn nv-strong nv-small" onClick={() => onInvite(a)}>
                          Inviter (15 min)
                        </button>
                      )}
                      <button
                        type="button"
                        class={a.actif === true ? 'nv-btn nv-strong nv-small nv-danger' : 'nv-btn nv-strong nv-small'}
                        disabled={switching === a.id}
                        aria-busy={switching === a.id}
                        onKeyDown={ignoreKeyRepeat}
                        onClick={(e) => deliberateClick(e) && onSetActive(a, a.actif !== true)}
                      >
                        {a.actif === true ? 'Révoquer' : 'Réactiver'}
                      </button>
                    </div>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

function errorText(e: unknown): string {
  return e instanceof Error && e.message ? e.message : String(e);
}
