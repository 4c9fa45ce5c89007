// The join screen of a collaborator device: redeem an invitation code, or sign in directly;
// a first access also sets the collaborator's own password and PIN.
import { useEffect, useState } from 'preact/hooks';
import { sanitizePin } from '../access/digest';
import type { Fetcher, Json } from './api';
import { lastIdentifier } from './collaboratorClient';
import type { AccountFacts, JoinFields } from './joinFlow';
import { warmDigests } from '../access/digest';
import { collaboratorLogin, redeemCode } from './joinActions';
import { InviteForm, JoinHeading, LoginForm, type FieldBinding, type JoinTab } from './JoinForms';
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

const EMPTY: JoinFields = { identifiant: '', motDePasse: '', pin: '', newMdp: '', newMdpConfirm: '', newPin: '', newPinConfirm: '' };

export function JoinScreen(props: JoinScreenProps) {
  const j = useJoin(props);
  return (
    <div class="acc-screen">
      <div class="acc-card col-join" data-testid="ecran-rejoindre-equipe">
        <JoinHeading tab={j.tab} structureNom={props.structureNom} onTab={j.showTab} />
        {j.info && (
          <p class="col-info" data-testid="info-rejoindre">
            {j.info}
          </p>
        )}
        {j.error && (
          <p class="nv-message nv-error" data-testid="erreur-rejoindre" role="alert">
            {j.error}
          </p>
        )}
        {j.tab === 'invite' ? (
          <InviteForm code={j.code} onCode={j.setCode} busy={j.busy} onSubmit={j.redeem} />
        ) : (
          <LoginForm
            field={j.field}
            name={j.name}
            locked={!!j.redeemed}
            hasPassword={j.facts ? j.facts.aMotDePasse : true}
            firstAccess={j.facts?.premierAcces === true}
            busy={j.busy}
            onSubmit={j.login}
          />
        )}
      </div>
    </div>
  );
}

/** The join screen's state: the tab, the typed code and fields, what is known of the account. */
function useJoin(props: JoinScreenProps) {
  const [code, setCode] = useState(() => props.invite.replace(/\D/g, '').slice(0, 6));
  // The identifier of the last account signed in here (never a PIN or a password); someone
  // coming back without an invitation goes straight to the sign-in form.
  const [fields, setFields] = useState<JoinFields>(() => ({ ...EMPTY, identifiant: lastIdentifier() }));
  const [tab, setTab] = useState<JoinTab>(() => (code === '' && fields.identifiant !== '' ? 'login' : 'invite'));
  const [facts, setFacts] = useState<AccountFacts | null>(null);
  const [name, setName] = useState('');
  const [redeemed, setRedeemed] = useState('');
  const [error, setError] = useState(props.message);
  const [info, setInfo] = useState('');
  const [busy, setBusy] = useState(false);
  // The derivation's worker starts and warms up while the credentials are typed.
  useEffect(() => {
    if (tab === 'login') warmDigests();
  }, [tab]);

  const field: FieldBinding = (key, pin = false) => ({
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

  const showTab = (next: JoinTab) => {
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
      const r = await redeemCode(typed, props.fetcher);
      if ('error' in r) return setError(r.error);
      setFields({ ...EMPTY, identifiant: r.identifiant });
      setFacts(r.facts);
      setName(r.name);
      setRedeemed(typed);
      setInfo(r.info);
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
      const r = await collaboratorLogin({ identifiant, fields, facts, redeemed, fetcher: props.fetcher, onFacts: setFacts });
      if ('error' in r) return setError(r.error);
      props.onJoined(r.answer);
    } catch {
      setError("Erreur de communication avec l'appareil maître sur le Wi-Fi local.");
    } finally {
      setBusy(false);
    }
  };

  return { tab, showTab, code, setCode, facts, name, redeemed, error, info, busy, field, redeem, login };
}
