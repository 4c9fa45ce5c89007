// The join screen of a collaborator device: redeem an invitation code, or sign in directly;
// a first access also sets the collaborator's own password and PIN.
import { useEffect, useState } from 'preact/hooks';
import { Icon } from '../shell/Icon';
import { sanitizePin } from '../access/digest';
import { deviceLabel, fetchSalt, redeemInvitation, signIn, type Fetcher, type Json } from './api';
import { firstAccessProblem, signInDigests, type AccountFacts, type JoinFields } from './joinFlow';
import { PRODUCT } from './snapshot';
import { collabDigest, warmDigests } from './digestWorker';
import '../access/access.css';
import './collab.css';

export interface JoinScreenProps {
  structureNom?: string;
  invite: string;
  /** Why the device is back here (revocation, sign-out…). */
  message: string;
  /** A successful sign-in answer: `token`, `compte`, `structure`. */
  onJoined: (answer: Json) => void;
  fetcher?: Fetcher;
}

type Tab = 'invite' | 'login';

const EMPTY: JoinFields = { identifiant: '', motDePasse: '', pin: '', newMdp: '', newMdpConfirm: '', newPin: '', newPinConfirm: '' };

export function JoinScreen(props: JoinScreenProps) {
  const [tab, setTab] = useState<Tab>('invite');
  const [code, setCode] = useState(() => props.invite.replace(/\D/g, '').slice(0, 6));
  const [fields, setFields] = useState<JoinFields>(EMPTY);
  const [facts, setFacts] = useState<AccountFacts | null>(null);
  const [name, setName] = useState('');
  const [redeemed, setRedeemed] = useState('');
  const [error, setError] = useState(props.message);
  const [info, setInfo] = useState('');
  const [busy, setBusy] = useState(false);
  const firstAccess = facts?.premierAcces === true;
  // The derivation's worker starts and warms up while the credentials are typed.
  useEffect(() => {
    if (tab === 'login') warmDigests();
  }, [tab]);
  const hasPassword = facts ? facts.aMotDePasse : true;

  const field = (key: keyof JoinFields, pin = false) => ({
    value: fields[key],
    onInput: (e: Event) => {
      const input = e.currentTarget as HTMLInputElement;
      const value = pin ? sanitizePin(input.value) : input.value;
      input.value = value;
      setFields((f) => ({ ...f, [key]: value }));
      // A direct sign-in's salt belongs to the identifier it was asked for.
      if (key === 'identifiant' && !redeemed) setFacts(null);
    },
  });

  const showTab = (next: Tab) => {
    setError('');
    if (next === 'login') {
      setFacts(null);
      setRedeemed('');
      setName('');
    }
    setTab(next);
  };

  const redeem = async (e: Event) => {
    e.preventDefault();
    setError('');
    setInfo('');
    const typed = code.trim();
    if (!/^\d{6}$/.test(typed)) {
      setError("Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.");
      return;
    }
    setBusy(true);
    try {
      const a = await redeemInvitation(typed, deviceLabel(), props.fetcher);
      if (a.ok !== true || typeof a.identifiant !== 'string' || typeof a.sel_hex !== 'string') {
        setError(typeof a.erreur === 'string' ? a.erreur : "Code d'invitation refusé par l'appareil maître.");
        return;
      }
      const display = typeof a.nom_complet === 'string' && a.nom_complet ? a.nom_complet : a.identifiant;
      setFields({ ...EMPTY, identifiant: a.identifiant });
      setFacts({ sel: a.sel_hex, aMotDePasse: a.a_mot_de_passe === true, premierAcces: a.premier_acces === true });
      setName(display);
      setRedeemed(typed);
      setInfo(
        a.premier_acces === true
          ? `Invitation validée pour ${display}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
          : `Invitation validée pour ${display}. Saisissez vos identifiants.`,
      );
      setTab('login');
    } catch {
      setError("Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.");
    } finally {
      setBusy(false);
    }
  };

  const login = async (e: Event) => {
    e.preventDefault();
    setError('');
    const identifiant = fields.identifiant.trim().toLowerCase();
    if (!identifiant) return setError('Saisissez votre identifiant collaborateur.');
    if (!/^\d{6}$/.test(fields.pin)) return setError('Saisissez votre code PIN à 6 chiffres.');
    setBusy(true);
    try {
      let known = facts;
      if (!known) {
        const s = await fetchSalt(identifiant, props.fetcher);
        if (s.ok !== true || typeof s.sel_hex !== 'string') {
          setError(typeof s.erreur === 'string' ? s.erreur : "Compte collaborateur introuvable sur l'appareil maître.");
          return;
        }
        known = { sel: s.sel_hex, aMotDePasse: s.a_mot_de_passe === true, premierAcces: s.premier_acces === true };
        setFacts(known);
        if (known.premierAcces && (!fields.newMdp || !fields.newPin)) {
          setError('Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.');
          return;
        }
      }
      if (known.aMotDePasse && !fields.motDePasse) return setError('Saisissez votre mot de passe.');
      if (known.premierAcces) {
        const problem = firstAccessProblem(fields, known);
        if (problem) return setError(problem);
      }
      const digests = await signInDigests(fields, known, collabDigest);
      const answer = await signIn({ identifiant, ...digests, code_invite: redeemed, device_label: deviceLabel() }, props.fetcher);
      if (answer.ok !== true || typeof answer.token !== 'string' || !answer.compte) {
        setError(typeof answer.erreur === 'string' ? answer.erreur : "Connexion refusée par l'appareil maître.");
        return;
      }
      props.onJoined(answer);
    } catch {
      setError("Erreur de communication avec l'appareil maître sur le Wi-Fi local.");
    } finally {
      setBusy(false);
    }
  };

  const pinProps = { type: 'password' as const, inputMode: 'numeric' as const, pattern: '[0-9]*', autoComplete: 'off' };
  return (
    <div class="acc-screen">
      <div class="acc-card col-join" data-testid="ecran-rejoindre-equipe">
        <div class="acc-brand">
          <img src="./favicon.svg" width={56} height={56} alt={`Logo ${PRODUCT.app_nom}`} />
          <h2 class="acc-title">{tab === 'invite' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}</h2>
          <p class="acc-subtitle">
            {PRODUCT.app_nom} · {props.structureNom || 'Réseau Wi-Fi local de l\'équipe'}
          </p>
        </div>
        <div class="col-tabs">
          <button
            type="button"
            data-testid="onglet-rejoindre-invite"
            class={tab === 'invite' ? 'nv-btn nv-strong nv-primary' : 'nv-btn nv-strong'}
            aria-pressed={tab === 'invite'}
            onClick={() => showTab('invite')}
          >
            <Icon name="equipe" /> Code d'invitation (15 min)
          </button>
          <button
            type="button"
            data-testid="onglet-connexion-directe"
            class={tab === 'login' ? 'nv-btn nv-strong nv-primary' : 'nv-btn nv-strong'}
            aria-pressed={tab === 'login'}
            onClick={() => showTab('login')}
          >
            <Icon name="cadenas" /> Connexion directe
          </button>
        </div>
        {info && (
          <p class="col-info" data-testid="info-rejoindre">
            {info}
          </p>
        )}
        {error && (
          <p class="nv-message nv-error" data-testid="erreur-rejoindre" role="alert">
            {error}
          </p>
        )}
        {tab === 'invite' ? (
          <form data-testid="form-rejoindre-code" class="acc-fields" onSubmit={redeem} noValidate>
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
                value={code}
                onInput={(e) => {
                  const v = e.currentTarget.value.replace(/\D/g, '').slice(0, 6);
                  e.currentTarget.value = v;
                  setCode(v);
                }}
              />
            </div>
            <button type="submit" class="nv-btn nv-strong nv-primary nv-block" data-testid="btn-verifier-invitation-wifi" disabled={busy} aria-busy={busy}>
              {busy ? 'Vérification en cours...' : "Valider le code d'invitation"}
            </button>
          </form>
        ) : (
          <form data-testid="form-connexion-collaborateur" class="acc-fields" onSubmit={login} noValidate>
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
                readOnly={!!redeemed}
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
            {firstAccess && (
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
            )}
            <button type="submit" class="nv-btn nv-strong nv-primary nv-block" data-testid="btn-connexion-collaborateur-wifi" disabled={busy} aria-busy={busy}>
              <Icon name="cadenas" />{' '}
              {busy ? 'Authentification sécurisée...' : firstAccess ? 'Enregistrer mes accès et ouvrir l\'application' : "Se connecter à l'équipe"}
            </button>
          </form>
        )}
      </div>
    </div>
  );
}
