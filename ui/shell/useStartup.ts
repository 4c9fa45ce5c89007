// Start-up of the window: which device this is, who may sign in, the organisation and the
// dashboard counts. Run once per window load; "Réessayer" runs the principal part again.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { MODULES } from '../domain/catalogue';
import { onRecordChange, readRows } from '../store/source';
import { hasHost } from '../platform/host';
import { listAccounts, type Account } from '../access/accounts';
import { LOCK_REASONS } from '../access/activity';
import { detectNetwork, pageFacts, principalStart, type NetworkInfo, type PrincipalStart } from './startup';
import { defaultStructure, type Structure } from '../domain/identity';
import { readStructure } from '../store/identity';

export type Counts = Record<string, number>;

function countOperational(rows: readonly { est_formation?: unknown }[]): number {
  let n = 0;
  for (const r of rows) if (r.est_formation !== true) n++;
  return n;
}

/** Counted from the tables in memory: after the first reading, a recount reads nothing. */
async function countLocal(): Promise<Counts> {
  const counts: Counts = {};
  await Promise.all(
    MODULES.map(async (m) => {
      try {
        counts[m.id] = countOperational(await readRows(m.table));
      } catch {
        counts[m.id] = 0;
      }
    }),
  );
  return counts;
}

/** The principal device's accounts, read (or found unreadable) for the first screen. */
async function readPrincipal(): Promise<PrincipalStart> {
  const start = await principalStart(listAccounts);
  performance.mark?.('orvela-accounts');
  return start;
}

interface FirstFacts {
  network: NetworkInfo;
  /** Null on a collaborator device. */
  principal: PrincipalStart | null;
}

async function readFirstFacts(): Promise<FirstFacts> {
  const network = await detectNetwork({ ...pageFacts(), inDesktopWindow: hasHost() }, (u, i) => fetch(u, i));
  return { network, principal: network.estSecondaire ? null : await readPrincipal() };
}

let early: Promise<FirstFacts> | null = null;

/**
 * Started by the entry module before the first render: the database opens and the accounts are
 * read while the page paints, instead of after the first frame (when effects run).
 */
export function beginStartup(): void {
  early ??= readFirstFacts();
}

export function useStartup() {
  const [ready, setReady] = useState(false);
  const [collaborator, setCollaborator] = useState(false);
  const [network, setNetwork] = useState<NetworkInfo>({ estSecondaire: false, inviteParam: '' });
  const [account, setAccount] = useState<Account | null>(null);
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [locked, setLocked] = useState(false);
  const [lockReason, setLockReason] = useState('');
  /** Why the accounts could not be read at start-up; empty once they were. */
  const [accountsUnreadable, setAccountsUnreadable] = useState('');
  const [structure, setStructure] = useState<Structure>(defaultStructure);
  const [counts, setCounts] = useState<Counts>({});

  const recount = useCallback(async () => {
    // Collaborator devices count their snapshot tables; until a snapshot arrives there is nothing.
    if (collaborator) return;
    setCounts(await countLocal());
  }, [collaborator]);

  // For the start-up bench: the first screen has been rendered (effects run after the commit).
  useEffect(() => {
    if (ready) performance.mark?.('orvela-first-screen');
  }, [ready]);

  // Any committed write, whoever made it (a screen, an import, a pull, another page), recounts.
  useEffect(() => {
    if (!ready || collaborator) return;
    let queued = false;
    return onRecordChange(() => {
      if (queued) return;
      queued = true;
      queueMicrotask(() => {
        queued = false;
        void recount();
      });
    });
  }, [ready, collaborator, recount]);

  /** Shows what the principal device's start-up found. */
  const applyPrincipal = async (start: PrincipalStart) => {
    if (start.kind === 'unreadable') {
      setAccountsUnreadable(start.message);
      return;
    }
    if (start.kind !== 'setup') {
      setAccount(start.account);
      setLocked(start.kind === 'locked');
      setLockReason(start.kind === 'locked' ? LOCK_REASONS.demarrage : '');
    }
    setAccounts(start.accounts);
    setStructure(await readStructure());
    performance.mark?.('orvela-structure');
    // The counts need every module table in memory: seconds on a large hotel, so the first
    // screen does not wait for them (the dashboard offers no example load until they are known).
    void countLocal().then(setCounts);
    setAccountsUnreadable('');
  };

  /** "Réessayer" when the accounts were unreadable: reads them again. */
  const startPrincipal = async () => applyPrincipal(await readPrincipal());

  // Start-up, once per window load.
  useEffect(() => {
    let live = true;
    (async () => {
      const first = await (early ?? readFirstFacts());
      early = null;
      if (!live) return;
      setNetwork(first.network);
      if (first.principal) {
        await applyPrincipal(first.principal);
      } else {
        setCollaborator(true);
      }
      if (live) setReady(true);
    })();
    return () => {
      live = false;
    };
  }, []);

  return {
    ready,
    collaborator,
    network,
    account,
    setAccount,
    accounts,
    setAccounts,
    locked,
    setLocked,
    lockReason,
    setLockReason,
    accountsUnreadable,
    structure,
    setStructure,
    counts,
    recount,
    startPrincipal,
  };
}

export type Startup = ReturnType<typeof useStartup>;
