import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Account } from '../access/accounts';
import { ACCOUNTS_UNREADABLE_MESSAGE, detectNetwork, principalStart, type PageFacts } from './startup';

const page = (p: Partial<PageFacts>): PageFacts => ({ search: '', pathname: '/', hostMarker: false, inDesktopWindow: false, ...p });

function json(body: unknown, status = 200, type = 'application/json; charset=utf-8'): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'content-type': type } });
}

describe('collaborator detection', () => {
  test.each([
    ['plain page', page({})],
    ['desktop window, no invite', page({ inDesktopWindow: true, hostMarker: true })],
  ])('%s makes no request and is principal', async (_n, facts) => {
    const fetcher = vi.fn();
    expect(await detectNetwork(facts, fetcher)).toEqual({ estSecondaire: false, inviteParam: '' });
    expect(fetcher).not.toHaveBeenCalled();
  });

  test.each<[string, PageFacts, () => Promise<Response>, boolean, string?]>([
    ['marker + principal server', page({ hostMarker: true }), async () => json({ mode_principal: true, structure_nom: 'Hôtel Lys' }), true, 'Hôtel Lys'],
    ['marker + no principal flag', page({ hostMarker: true }), async () => json({}), false],
    ['invite + no principal flag', page({ search: '?invite=%20123456%20' }), async () => json({}), true],
    ['join path + error status', page({ pathname: '/rejoindre-equipe' }), async () => json({}, 404), true],
    ['marker + error status', page({ hostMarker: true }), async () => json({}, 500), false],
    ['invite + html answer', page({ search: '?invite=1' }), async () => new Response('<html>', { headers: { 'content-type': 'text/html' } }), false],
    ['invite + network failure', page({ search: '?invite=1' }), async () => { throw new TypeError('offline'); }, true],
    ['marker + network failure', page({ hostMarker: true }), async () => { throw new TypeError('offline'); }, false],
    ['desktop window + invite asks', page({ inDesktopWindow: true, search: '?invite=9' }), async () => json({ mode_principal: true }), true],
  ])('%s', async (_n, facts, answer, secondary, nom) => {
    const fetcher = vi.fn(answer);
    const info = await detectNetwork(facts, fetcher);
    expect(info.estSecondaire).toBe(secondary);
    expect(info.structure_nom).toBe(nom);
    expect(fetcher).toHaveBeenCalledWith('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
  });

  test('the invite is trimmed', async () => {
    const info = await detectNetwork(page({ search: '?invite=%20123456%20' }), async () => json({ mode_principal: true }));
    expect(info.inviteParam).toBe('123456');
  });
});

describe('principal start-up', () => {
  const account = (id: string, actif = true) => ({ id, identifiant: id, actif }) as Account;
  const accounts = [account('a-proprio'), account('b-revoque', false), account('c-actif')];

  function sessionHolding(uid: string | null): void {
    const store = new Map<string, string>(uid === null ? [] : [['orvela-session-uid', uid]]);
    vi.stubGlobal('sessionStorage', {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
      removeItem: (k: string) => void store.delete(k),
    });
  }
  afterEach(() => vi.unstubAllGlobals());

  test.each<[string, string | null, Account[], string, string?]>([
    ['no account: set-up', null, [], 'setup'],
    ['no session key: locked on the first account', null, accounts, 'locked', 'a-proprio'],
    ['key of an active account: its session reopens', 'c-actif', accounts, 'open', 'c-actif'],
    ['key of a revoked account: locked on the first account', 'b-revoque', accounts, 'locked', 'a-proprio'],
    ['key of an unknown account: locked', 'z-parti', accounts, 'locked', 'a-proprio'],
  ])('%s', async (_n, uid, list, kind, current) => {
    sessionHolding(uid);
    const start = await principalStart(async () => list);
    expect(start.kind).toBe(kind);
    if (start.kind === 'open' || start.kind === 'locked') {
      expect(start.account.id).toBe(current);
      expect(start.accounts).toBe(list);
    }
  });

  test('accounts that cannot be read give the error, never the set-up', async () => {
    sessionHolding('c-actif');
    const start = await principalStart(async () => {
      throw new DOMException('lecture refusée', 'UnknownError');
    });
    expect(start).toEqual({ kind: 'unreadable', message: ACCOUNTS_UNREADABLE_MESSAGE });
  });
});
