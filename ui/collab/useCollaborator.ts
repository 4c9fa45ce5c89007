// The collaborator client held by the shell: one client per page, its state as hook state, the
// start-up with the browsing session's token, and the 4-second exchange.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { MODULES } from '../domain/catalogue';
import { setRemoteSource } from '../workspace/dataSource';
import { addPendingConflicts } from '../exchange/pending';
import { CollaboratorClient, REFRESH_PERIOD_MS } from './collaboratorClient';

export function useCollaborator(enabled: boolean) {
  const client = useMemo(() => new CollaboratorClient(undefined, addPendingConflicts), []);
  const [state, setState] = useState(client.state);
  const [resumed, setResumed] = useState(false);

  useEffect(() => client.subscribe(() => setState(client.state)), [client]);

  useEffect(() => {
    if (!enabled) return;
    setRemoteSource({ tables: () => client.state.tables, send: (input) => client.send(input) });
    let live = true;
    client.resume().finally(() => live && setResumed(true));
    return () => {
      live = false;
      setRemoteSource(null);
    };
  }, [enabled, client]);

  const signedIn = enabled && !!state.token && !!state.account;
  useEffect(() => {
    if (!signedIn) return;
    const timer = setInterval(() => void client.tick(), REFRESH_PERIOD_MS);
    return () => clearInterval(timer);
  }, [signedIn, client]);

  const counts = useMemo(() => {
    const out: Record<string, number> = {};
    for (const m of MODULES) out[m.id] = (state.tables[m.table] ?? []).filter((r) => r.est_formation !== true).length;
    return out;
  }, [state.tables]);

  return { client, state, resumed, counts };
}

export type Collaborator = ReturnType<typeof useCollaborator>;
