// The parts of the join screen: its heading and tabs, the invitation-code form and the sign-in
// form (with the first access's personalisation block).
import { Icon } from '../kit/Icon';
import type { JoinFields } from './joinFlow';
import { PRODUCT_NAME } from '../domain/product';

export type JoinTab = 'invite' | 'login';

export const UNENCRYPTED_WARNING =
  "Le Wi-Fi de l'équipe n'est pas chiffré par ORVELA Norvane : n'utilisez ce partage que sur le réseau de l'hôtel.";

/** The value and input handler of one sign-in field (PIN fields keep digits only). */
export type FieldBinding = (key: keyof JoinFields, pin?: boolean) => { value: string; onInput: (e: Event) => void };

export function JoinHeading({ tab, structureNom, onTab }: { tab: JoinTab; structureNom?: string; onTab: (t: JoinTab) => void }) {
  return (
    <>
      <div class="acc-brand">
        <img src="./favicon.svg" width={56} height={56} alt={`Logo ${PRODUCT_NAME}`} />
        <h2 class="acc-title">{tab === 'invite' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}</h2>
        <p class="acc-subtitle">
          {PRODUCT_NAME} · {structureNom || 'Réseau Wi-Fi local de l\'équipe'}
        </p>
      </div>
      {/* Plain HTTP on the LAN: whoever shares the Wi-Fi can read what passes. */}
      <p class="nv-message nv-note" data-testid="avertissement-wifi-non-chiffre">
        {UNENCRYPTED_WARNING}
      </p>
      <div class="col-tabs">
        <button
          type="button"
          data-testid="onglet-rejoindre-invite"
          class={tab === 'invite' ? 'nv-btn nv-strong nv-primary' : 'nv-btn nv-strong'}
          aria-pressed={tab === 'invite'}
          onClick={() => onTab('invite')}
        >
          <Icon name="equipe" /> Code d'invitation (15 min)
        </button>
        <button
          type="button"
          data-testid="onglet-connexion-directe"
          class={tab === 'login' ? 'nv-btn nv-strong nv-primary' : 'nv-btn nv-strong'}
          aria-pressed={tab === 'login'}
          onClick={() => onTab('login')}
        >
          <Icon name="cadenas" /> Connexion directe
        </button>
      </div>
    </>
  );
}

export function InviteForm(p: { code: string; onCode: (code: string) => void; busy: boolean; onSubmit: (e: Event) => void }) {
  return (
    <form data-testid="form-rejoindre-code" class="acc-fields" onSubmit={p.onSubmit} noValidate>
      <p class="col-text">
        Saisissez le code d'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire de l'appareil maître.
      </p>
      <div class="acc-field">
        <label for="col-code">Code d'invitation à 6 chiffres *</label>
        <input
          id="col-code"
          data-testid="wifi-input-code"
          inputMode="numeric"
          pattern="[0-9]*"
          placeholder="000000"
          autoComplete="one-time-code"
          value={p.code}
          onInput={(e) => {
            const v = e.currentTarget.value.replace(/\D/g, '').slice(0, 6);
            e.currentTarget.value = v;
            p.onCode(v);
          }}
        />
      </div>
      <button type="submit" class="nv-btn nv-strong nv-primary nv-block" data-testid="btn-verifier-invitation-wifi" disabled={p.busy} aria-busy={p.busy}>
        {p.busy ? 'Vérification en cours...' : "Valider le code d'invitation"}
      </button>
    </form>
  );
}

const pinProps = { type: 'password' as const, inputMode: 'numeric' as const, pattern: '[0-9]*', autoComplete: 'off' };

export interface LoginFormProps {
  field: FieldBinding;
  /** The invited collaborator's name, or "" for a direct sign-in. */
  name: string;
  /** The identifier came with a redeemed invitation: it cannot be changed. */
  locked: boolean;
  hasPassword: boolean;
  firstAccess: boolean;
  busy: boolean;
  onSubmit: (e: Event) => void;
}

export function LoginForm({ field, name, locked, hasPassword, firstAccess, busy, onSubmit }: LoginFormProps) {
  return (
    <form data-testid="form-connexion-collaborateur" class="acc-fields" onSubmit={onSubmit} noValidate>
      {name && (
        <p class="col-text">
          Collaborateur : <strong>{name}</strong>
        </p>
      )}
      <div class="acc-field">
        <label for="col-id">Identifiant collaborateur *</label>
        <input
          id="col-id"
          data-testid="wifi-login-identifiant"
          autoCapitalize="none"
          autoComplete="username"
          spellcheck={false}
          readOnly={locked}
          {...field('identifiant')}
        />
      </div>
      {hasPassword && (
        <div class="acc-field">
          <label for="col-mdp">{firstAccess ? 'Mot de passe initial (remis par le Propriétaire) *' : 'Mot de passe personnel *'}</label>
          <input id="col-mdp" data-testid="wifi-login-mdp" type="password" autoComplete="current-password" {...field('motDePasse')} />
        </div>
      )}
      <div class="acc-field">
        <label for="col-pin">{firstAccess ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *'}</label>
        <input id="col-pin" data-testid="wifi-login-pin" placeholder="••••••" {...pinProps} {...field('pin', true)} />
      </div>
      {firstAccess && <FirstAccessFields field={field} />}
      <button type="submit" class="nv-btn nv-strong nv-primary nv-block" data-testid="btn-connexion-collaborateur-wifi" disabled={busy} aria-busy={busy}>
        <Icon name="cadenas" />{' '}
        {busy ? 'Authentification sécurisée...' : firstAccess ? 'Enregistrer mes accès et ouvrir l\'application' : "Se connecter à l'équipe"}
      </button>
    </form>
  );
}

function FirstAccessFields({ field }: { field: FieldBinding }) {
  return (
    <fieldset class="col-frame" data-testid="bloc-personnalisation-premier-acces">
      <legend class="col-frame-title">Premier accès — Personnalisation obligatoire</legend>
      <div class="acc-fields">
        <div class="acc-field">
          <label for="col-nmdp">Nouveau mot de passe personnel (6+ car.) *</label>
          <input id="col-nmdp" data-testid="wifi-new-mdp" type="password" autoComplete="new-password" {...field('newMdp')} />
        </div>
        <div class="acc-field">
          <label for="col-nmdp2">Confirmer le nouveau mot de passe *</label>
          <input id="col-nmdp2" data-testid="wifi-new-mdp-confirm" type="password" autoComplete="new-password" {...field('newMdpConfirm')} />
        </div>
        <div class="acc-field">
          <label for="col-npin">Nouveau PIN (6 chiffres) *</label>
          <input id="col-npin" data-testid="wifi-new-pin" {...pinProps} {...field('newPin', true)} />
        </div>
        <div class="acc-field">
          <label for="col-npin2">Confirmer le nouveau PIN *</label>
          <input id="col-npin2" data-testid="wifi-new-pin-confirm" {...pinProps} {...field('newPinConfirm', true)} />
        </div>
      </div>
    </fieldset>
  );
}
