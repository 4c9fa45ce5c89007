// PIN screen of the principal device: at start-up without an open session, and after every
// lock. Any active account may unlock; a wrong PIN is not counted and causes no delay.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { listAccounts, type Account } from './accounts';
import { keepPinDigits } from './pinInput';
import { fitText } from '../platform/textFit';
import {
  activeAccounts,
  DEFAULT_SIGNIN_SUBTITLE,
  findSignInAccount,
  pinMatches,
  pinStatus,
  preselectedIdentifier,
  SIGNIN_MESSAGES,
} from './signinLogic';
import { APP_NAME } from './SetupWizard';
import './access.css';

export interface SignInProps {
  /** Every account of the device, in `id` order, for the account list and the preselection. */
  accounts: readonly Account[];
  /** Why the screen is shown (lock reason); empty for the default subtitle. */
  reason?: string;
  /**
   * The PIN matched. The shell stores the session key, resets the activity clock, makes the
   * account current, unlocks, clears the reason and opens the dashboard.
   */
  onSuccess: (account: Account, accounts: Account[]) => void;
  appName?: string;
  /** The PIN check; tests and the harness may substitute it. */
  verify?: (account: Account, pin: string) => Promise<boolean>;
  /**
   * The accounts as stored now. Read at every attempt: an account revoked while this screen
   * stood open (in another window, or by a pull) must not unlock it.
   */
  readAccounts?: () => Promise<Account[]>;
}

export function SignIn({ accounts, reason, onSuccess, appName = APP_NAME, verify = pinMatches, readAccounts = listAccounts }: SignInProps) {
  const actives = activeAccounts(accounts);
  const useList = actives.length > 1;
  const [name, setName] = useState(() => preselectedIdentifier(accounts));
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [checking, setChecking] = useState(false);
  const attempting = useRef(false);
  const titleRef = useRef<HTMLHeadingElement>(null);
  const pinRef = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    const el = titleRef.current;
    if (!el) return;
    const fit = () => void fitText(el, 14, 20);
    fit();
    globalThis.addEventListener('resize', fit);
    return () => globalThis.removeEventListener('resize', fit);
  }, [appName]);

  useEffect(() => {
    pinRef.current?.focus();
  }, []);

  const onName = (e: Event) => {
    setName((e.currentTarget as HTMLInputElement | HTMLSelectElement).value);
    setError('');
  };

  const onPin = (e: Event) => {
    setPin(keepPinDigits(e));
    setError('');
  };

  const submit = async (e: Event) => {
    e.preventDefault();
    // One attempt at a time, from the store read to the end of the PIN check.
    if (attempting.current) return;
    attempting.current = true;
    try {
      await attempt();
    } finally {
      attempting.current = false;
    }
  };

  const attempt = async () => {
    let current: Account[];
    try {
      current = await readAccounts();
    } catch {
      setError(SIGNIN_MESSAGES.lectureImpossible);
      return;
    }
    const found = findSignInAccount(current, name, pin);
    if (!found.account) {
      setError(found.message);
      return;
    }
    setChecking(true);
    let ok = false;
    try {
      ok = await verify(found.account, pin);
    } catch {
      ok = false;
    } finally {
      setChecking(false);
    }
    if (!ok) {
      setError(SIGNIN_MESSAGES.pinIncorrect);
      setPin('');
      pinRef.current?.focus();
      return;
    }
    setError('');
    onSuccess(found.account, current);
  };

  return (
    <div class="acc-screen">
      <form class="acc-card acc-signin" onSubmit={submit} noValidate>
        <div class="acc-brand">
          <img src="./favicon.svg" width={48} height={48} alt="" aria-hidden="true" />
          <h2 ref={titleRef} class="acc-title acc-oneline" title={appName}>
            {appName}
          </h2>
        </div>
        <p class="acc-subtitle">{reason || DEFAULT_SIGNIN_SUBTITLE}</p>

        <div class="acc-fields">
          <div class="acc-field">
            <label for="acc-signin-compte">Compte *</label>
            {useList ? (
              <select id="acc-signin-compte" value={name} onChange={onName}>
                {actives.map((a) => (
                  <option key={a.id} value={a.identifiant}>
                    {`${a.nom_complet} (${a.identifiant})`}
                  </option>
                ))}
              </select>
            ) : (
              <input
                id="acc-signin-compte"
                type="text"
                autoComplete="username"
                autoCapitalize="none"
                spellcheck={false}
                value={name}
                onInput={onName}
              />
            )}
          </div>
          <div class="acc-field">
            <label for="acc-signin-pin">Code PIN (6 chiffres) *</label>
            <input
              id="acc-signin-pin"
              ref={pinRef}
              type="password"
              inputMode="numeric"
              pattern="[0-9]*"
              autoComplete="current-password"
              placeholder="••••••"
              value={pin}
              onInput={onPin}
            />
            <div class="acc-pin-dots" aria-hidden="true">
              {Array.from({ length: 6 }, (_, i) => (
                <span key={i} class={i < pin.length ? 'acc-dot acc-dot-filled' : 'acc-dot'} />
              ))}
            </div>
            <p class="acc-pin-status" aria-live="polite">
              {pinStatus(pin.length, checking)}
            </p>
          </div>
        </div>

        {error && (
          <p class="nv-message nv-error" role="alert">
            {error}
          </p>
        )}

        <button type="submit" class="nv-btn nv-strong nv-primary nv-block" disabled={checking} aria-busy={checking}>
          <img src="./icones/cadenas.svg" width={16} height={16} alt="" aria-hidden="true" class="orvela-icone" />
          {checking ? 'Vérification...' : "Déverrouiller l'application"}
        </button>
      </form>
    </div>
  );
}
