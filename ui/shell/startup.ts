// Which device this page is (the principal device, or a collaborator served over the local
// network; a page without host marker, join path or invite makes no request at all), and what
// the principal device shows first.
import type { Account } from '../access/accounts';
import { sessionAccount } from '../access/session';

export interface NetworkInfo {
  estSecondaire: boolean;
  structure_nom?: string;
  inviteParam: string;
}

export interface PageFacts {
  /** The query string, e.g. "?invite=123456". */
  search: string;
  pathname: string;
  /** The collaboration server injected its meta marker into the page. */
  hostMarker: boolean;
  /** The desktop window's bridge is present. */
  inDesktopWindow: boolean;
}

export const HOST_MARKER_META = 'orvela-wifi-host';
export const JOIN_PATH = '/rejoindre-equipe';

export function pageFacts(): PageFacts {
  const loc = globalThis.location;
  const doc = globalThis.document;
  return {
    search: loc?.search ?? '',
    pathname: loc?.pathname ?? '/',
    hostMarker: !!doc?.querySelector(`meta[name="${HOST_MARKER_META}"]`),
    inDesktopWindow: false,
  };
}

type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

export async function detectNetwork(facts: PageFacts, fetcher: Fetcher): Promise<NetworkInfo> {
  let invite = '';
  try {
    invite = (new URLSearchParams(facts.search).get('invite') ?? '').trim();
  } catch {
    invite = '';
  }
  const joinPath = facts.pathname.includes(JOIN_PATH);
  const addressSays = joinPath || invite !== '';
  const principal: NetworkInfo = { estSecondaire: false, inviteParam: invite };
  const byAddress: NetworkInfo = { estSecondaire: addressSays, inviteParam: invite };

  if (facts.inDesktopWindow && !addressSays) return principal;
  if (!facts.hostMarker && !addressSays) return principal;

  try {
    const res = await fetcher('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
    if (!res.ok) return byAddress;
    if (!(res.headers.get('content-type') ?? '').includes('application/json')) return principal;
    const body = (await res.json()) as { mode_principal?: unknown; structure_nom?: unknown };
    if (body && body.mode_principal === true) {
      return {
        estSecondaire: true,
        inviteParam: invite,
        structure_nom: typeof body.structure_nom === 'string' ? body.structure_nom : undefined,
      };
    }
    return byAddress;
  } catch {
    return byAddress;
  }
}

/** What the principal device shows first, decided from its accounts and the session key. */
export type PrincipalStart =
  | { kind: 'setup'; accounts: [] }
  | { kind: 'open' | 'locked'; account: Account; accounts: Account[] }
  | { kind: 'unreadable'; message: string };

export const ACCOUNTS_UNREADABLE_MESSAGE = "Les comptes de cet appareil n'ont pas pu être lus. Aucune donnée n'a été modifiée.";

/**
 * Reads the accounts: none gives the set-up wizard, a session key naming an active account
 * reopens its session, anything else locks on the first account. A failed read is not "no
 * account": showing the wizard then would tell the staff their data is gone.
 */
export async function principalStart(readAccounts: () => Promise<Account[]>): Promise<PrincipalStart> {
  let accounts: Account[];
  try {
    accounts = await readAccounts();
  } catch {
    return { kind: 'unreadable', message: ACCOUNTS_UNREADABLE_MESSAGE };
  }
  if (!Array.isArray(accounts)) return { kind: 'unreadable', message: ACCOUNTS_UNREADABLE_MESSAGE };
  if (accounts.length === 0) return { kind: 'setup', accounts: [] };
  const open = sessionAccount(accounts);
  return open ? { kind: 'open', account: open, accounts } : { kind: 'locked', account: accounts[0], accounts };
}
