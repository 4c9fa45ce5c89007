// The team screen's form that creates a collaborator and their first invitation.
import { useState } from 'preact/hooks';
import type { CollaboratorForm } from './accounts';
import { PinField } from './PinField';
import { COLLABORATOR_ROLES, DEFAULT_COLLABORATOR_ROLE } from './roles';

export const DEFAULT_NETWORK_NAME = 'Wi-Fi Équipe';

/**
 * The initial password and PIN typed here are the collaborator's, not the owner's, and are used
 * once before the collaborator replaces them. Browsers ignore "off" on password fields and offer
 * to save a "new-password" as the owner's own; a field marked as a one-time code is not treated
 * as a credential of the person typing, so no password manager offers to store it.
 */
const SOMEONE_ELSES_CODE = 'one-time-code';

export interface CollaboratorFormState extends CollaboratorForm {
  nomWifi: string;
}

/** The form's values and handlers; the role, the number and the network name stay after a creation. */
export function useCollaboratorForm(telephoneParDefaut: string) {
  const [form, setForm] = useState<CollaboratorFormState>({
    nomComplet: '',
    identifiant: '',
    motDePasse: '',
    pin: '',
    confirmationPin: '',
    role: DEFAULT_COLLABORATOR_ROLE,
    telephone: telephoneParDefaut,
    nomWifi: DEFAULT_NETWORK_NAME,
  });

  const set = (field: keyof CollaboratorFormState) => (e: Event) => {
    const value = (e.currentTarget as HTMLInputElement | HTMLSelectElement).value;
    setForm((f) => ({ ...f, [field]: value }));
  };

  const onPin = (field: 'pin' | 'confirmationPin') => (digits: string) => {
    setForm((f) => ({ ...f, [field]: digits }));
  };

  /** After a creation: the next collaborator starts from empty credentials. */
  const clearCredentials = () => setForm((f) => ({ ...f, nomComplet: '', identifiant: '', motDePasse: '', pin: '', confirmationPin: '' }));

  return { form, set, onPin, clearCredentials };
}

export interface CollaboratorFormProps {
  form: CollaboratorFormState;
  /** The input handler of a text field or the role list. */
  set: (field: keyof CollaboratorFormState) => (e: Event) => void;
  onPin: (field: 'pin' | 'confirmationPin') => (digits: string) => void;
  busy: boolean;
  onSubmit: (e: Event) => void;
}

export function CollaboratorFormFields({ form, set, onPin, busy, onSubmit }: CollaboratorFormProps) {
  return (
    <form class="acc-grid" onSubmit={onSubmit} noValidate>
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
      <PinField id="acc-eq-pin" label="PIN (6 chiffres) *" autoComplete={SOMEONE_ELSES_CODE} value={form.pin} onValue={onPin('pin')} />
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
  );
}
