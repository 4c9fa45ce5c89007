// The team screen of the principal device: create collaborators (each gets a 15-minute
// invitation), see every account, revoke or reactivate collaborators.
import { useEffect, useRef, useState } from 'preact/hooks';
import { listAccounts, createAccount, setAccountActive, type Account, type CollaboratorForm } from './accounts';
import { PinField } from './PinField';
import { addInvitation, buildInvitation, linkBase, type Invitation } from './invitations';
import { COLLABORATOR_ROLES, DEFAULT_COLLABORATOR_ROLE, permissionsFor, roleLabel } from './roles';
import { CollabInvitationSection, CollabServerSection, type EquipeCollabProps } from '../collab/EquipeCollab';
import { SyncButtons } from '../exchange/SyncButtons';
import './access.css';

export const DEFAULT_NETWORK_NAME = 'Wi-Fi Équipe';

/**
 * The initial password and PIN typed here are the collaborator's, not the owner's, and are used
 * once before the collaborator replaces them. Browsers ignore "off" on password fields and offer
 * to save a "new-password" as the owner's own; a field marked as a one-time code is not treated
 * as a credential of the person typing, so no password manager offers to store it.
 */
const SOMEONE_ELSES_CODE = 'one-time-code';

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

interface FormState extends CollaboratorForm {
  nomWifi: string;
}

export function EquipeScreen({ identifiant, role, telephoneParDefaut = '', serveur, onAccountsChanged, onInvitation, onDataChanged, collab }: EquipeScreenProps) {
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [form, setForm] = useState<FormState>({
    nomComplet: '',
    identifiant: '',
    motDePasse: '',
    pin: '',
    confirmationPin: '',
    role: DEFAULT_COLLABORATOR_ROLE,
    telephone: telephoneParDefaut,
    nomWifi: DEFAULT_NETWORK_NAME,
  });

  const reload = async (): Promise<Account[]> => {
    const list = await listAccounts();
    setAccounts(list);
    return list;
  };

  useEffect(() => {
    reload().catch((e) => setMessage(errorText(e)));
  }, []);

  if (!permissionsFor(role).peutGererEquipe) return null;

  const set = (field: keyof FormState) => (e: Event) => {
    const value = (e.currentTarget as HTMLInputElement | HTMLSelectElement).value;
    setForm((f) => ({ ...f, [field]: value }));
  };

  const onPin = (field: 'pin' | 'confirmationPin') => (digits: string) => {
    setForm((f) => ({ ...f, [field]: digits }));
  };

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
      setForm((f) => ({ ...f, nomComplet: '', identifiant: '', motDePasse: '', pin: '', confirmationPin: '' }));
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

  // The account whose revocation or reactivation is running: its button is disabled meanwhile.
  const [switching, setSwitching] = useState<string | null>(null);
  const switchingRef = useRef<string | null>(null);

  /** Sets the state the button showed when pressed, so a repeated press cannot undo it. */
  const setActive = async (account: Account, actif: boolean) => {
    if (switchingRef.current) return;
    switchingRef.current = account.id;
    setSwitching(account.id);
    try {
      const r = await setAccountActive(account.id, actif, identifiant);
      if (r.ok) {
        const list = await reload();
        onAccountsChanged?.(list, 'activation');
      }
      setMessage(r.message);
    } catch (err) {
      setMessage(errorText(err));
    } finally {
      switchingRef.current = null;
      setSwitching(null);
    }
  };

  return (
    <section class="acc-equipe" data-testid="ecran-equipe">
      {(() => {
        const box = (
          <div class="nv-message" data-testid="message-equipe" role="status" aria-live="polite">
            {message}
          </div>
        );
        return collab ? <CollabServerSection {...collab} onMessage={setMessage}>{box}</CollabServerSection> : box;
      })()}

      <div class="acc-card acc-wide">
        <h3 class="acc-card-title">Créer un collaborateur &amp; générer son invitation (15 min)</h3>
        <form class="acc-grid" onSubmit={create} noValidate>
          <div class="acc-field">
            <label for="acc-eq-nom">Nom complet *</label>
            <input id="acc-eq-nom" type="text" autoComplete="off" value={form.nomComplet} onInput={set('nomComplet')} />
          </div>
          <div class="acc-field">
            <label for="acc-eq-identifiant">Identifiant *</label>
            <input
              id="acc-eq-identifiant"
              type="text"
              autoComplete="off"
              autoCapitalize="none"
              spellcheck={false}
              value={form.identifiant}
              onInput={set('identifiant')}
            />
          </div>
          <div class="acc-field">
            <label for="acc-eq-mdp">Mot de passe *</label>
            <input
              id="acc-eq-mdp"
              type="password"
              autoComplete={SOMEONE_ELSES_CODE}
              placeholder="6 caractères min."
              value={form.motDePasse}
              onInput={set('motDePasse')}
            />
          </div>
          <PinField
            id="acc-eq-pin"
            label="PIN (6 chiffres) *"
            autoComplete={SOMEONE_ELSES_CODE}
            value={form.pin}
            onValue={onPin('pin')}
          />
          <PinField
            id="acc-eq-pin-confirmation"
            label="Confirmer le PIN *"
            autoComplete={SOMEONE_ELSES_CODE}
            value={form.confirmationPin}
            onValue={onPin('confirmationPin')}
          />
          <div class="acc-field">
            <label for="acc-eq-role">Rôle</label>
            <select id="acc-eq-role" value={form.role} onChange={set('role')}>
              {COLLABORATOR_ROLES.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </select>
          </div>
          <div class="acc-field">
            <label for="acc-eq-tel">N° WhatsApp</label>
            <input id="acc-eq-tel" type="tel" autoComplete="off" value={form.telephone} onInput={set('telephone')} />
          </div>
          <div class="acc-field">
            <label for="acc-eq-wifi">Nom Wi-Fi</label>
            <input id="acc-eq-wifi" type="text" autoComplete="off" value={form.nomWifi} onInput={set('nomWifi')} />
          </div>
          <div class="acc-field acc-submit">
            <button type="submit" class="nv-btn nv-strong nv-primary" disabled={busy} aria-busy={busy}>
              Créer collaborateur &amp; invitation 15 min
            </button>
          </div>
        </form>
        {collab && <CollabInvitationSection {...collab} networkName={form.nomWifi} onMessage={setMessage} />}

        <AccountsTable accounts={accounts} switching={switching} onInvite={invite} onSetActive={setActive} />
        <SyncButtons identifiant={identifiant} onMessage={setMessage} onDataChanged={onDataChanged} />
      </div>
    </section>
  );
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
