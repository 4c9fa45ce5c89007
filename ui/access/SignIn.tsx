// PIN screen of the principal device: at start-up without an open session, and after every
// lock. Any active account may unlock; a wrong PIN is not counted and causes no delay.
import type { RefObject } from 'preact';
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
import { PRODUCT_NAME } from '../domain/product';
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

export function SignIn({ accounts, reason, onSuccess, appName = PRODUCT_NAME, verify = pinMatches, readAccounts = listAccounts }: SignInProps) {
  const actives = activeAccounts(accounts);
  const useList = actives.length > 1;
  const [name, setName] = useState(() => preselectedIdentifier(accounts));
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [checking, setChecking] = useState(false);
  const attempting = useRef(false);
  const titleRef = useRef<HTMLHeadingElement>(null);
  const pinRef = useRef<HTMLInputElement>(null);

  useFittedTitle(titleRef, appName);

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
    const r = await checkPin({ readAccounts, verify, name, pin, onChecking: setChecking });
    if ('error' in r) {
      setError(r.error);
      if (r.wrongPin) {
        setPin('');
        pinRef.current?.focus();
      }
      return;
    }
    setError('');
    onSuccess(r.account, r.accounts);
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
          <AccountField actives={actives} useList={useList} name={name} onName={onName} />
          <PinEntry pinRef={pinRef} pin={pin} onPin={onPin} checking={checking} />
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

/** The title on one line: its size shrinks to fit the card, again on every resize. */
function useFittedTitle(titleRef: RefObject<HTMLHeadingElement | null>, appName: string) {
  useLayoutEffect(() => {
    const el = titleRef.current;
    if (!el) return;
    const fit = () => void fitText(el, 14, 20);
    fit();
    globalThis.addEventListener('resize', fit);
    return () => globalThis.removeEventListener('resize', fit);
  }, [appName]);
}

interface PinCheck {
  readAccounts: () => Promise<Account[]>;
  verify: (account: Account, pin: string) => Promise<boolean>;
  name: string;
  pin: string;
  /** The PIN check runs (from its start to its end). */
  onChecking: (checking: boolean) => void;
}

/** One attempt: the accounts as stored now, the account named, then its PIN. */
async function checkPin(c: PinCheck): Promise<{ account: Account; accounts: Account[] } | { error: string; wrongPin?: true }> {
  let current: Account[];
  try {
    current = await c.readAccounts();
  } catch {
    return { error: SIGNIN_MESSAGES.lectureImpossible };
  }
  const found = findSignInAccount(current, c.name, c.pin);
  if (!found.account) return { error: found.message };
  c.onChecking(true);
  let ok = false;
  try {
    ok = await c.verify(found.account, c.pin);
  } catch {
    ok = false;
  } finally {
    c.onChecking(false);
  }
  if (!ok) return { error: SIGNIN_MESSAGES.pinIncorrect, wrongPin: true };
  return { account: found.account, accounts: current };
}

function AccountField(p: { actives: readonly Account[]; useList: boolean; name: string; onName: (e: Event) => void }) {
  return (
    <div class="acc-field">
      <label for="acc-signin-compte">Compte *</label>
      {p.useList ? (
        <select id="acc-signin-compte" value={p.name} onChange={p.onName}>
          {p.actives.map((a) => (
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
          value={p.name}
          onInput={p.onName}
        />
      )}
    </div>
  );
}

function PinEntry(p: { pinRef: RefObject<HTMLInputElement | null>; pin: string; onPin: (e: Event) => void; checking: boolean }) {
  return (
    <div class="acc-field">
      <label for="acc-signin-pin">Code PIN (6 chiffres) *</label>
      <input
        id="acc-signin-pin"
        ref={p.pinRef}
        type="password"
        inputMode="numeric"
        pattern="[0-9]*"
        autoComplete="current-password"
        placeholder="••••••"
        value={p.pin}
        onInput={p.onPin}
      />
      <div class="acc-pin-dots" aria-hidden="true">
        {Array.from({ length: 6 }, (_, i) => (
          <span key={i} class={i < p.pin.length ? 'acc-dot acc-dot-filled' : 'acc-dot'} />
        ))}
      </div>
      <p class="acc-pin-status" aria-live="polite">
        {pinStatus(p.pin.length, p.checking)}
      </p>
    </div>
  );
}
