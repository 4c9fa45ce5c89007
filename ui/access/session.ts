// The signed-in account of this window, kept in the session store so that a reload keeps the
// session and a new browsing session asks for the PIN again.
import { kvGet, kvRemove, kvSet } from '../platform/kv';
import type { Account } from './accounts';

export const SESSION_KEY = 'orvela-session-uid';

export function openSession(accountId: string): void {
  kvSet(SESSION_KEY, accountId, 'session');
}

export function closeSession(): void {
  kvRemove(SESSION_KEY, 'session');
}

export function sessionAccountId(): string | null {
  return kvGet(SESSION_KEY, 'session');
}

/** The account the session key names, when it exists and is active; null otherwise. */
export function sessionAccount(accounts: readonly Account[]): Account | null {
  const id = sessionAccountId();
  if (!id) return null;
  return accounts.find((a) => a.id === id && a.actif === true) ?? null;
}
