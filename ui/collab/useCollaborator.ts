// The collaborator client held by the shell: one client per page, its state as hook state, the
// start-up with the browsing session's token, the 4-second exchange, and the client as the record
// door's backend while an account is signed in.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { MODULES } from '../domain/catalogue';
import { setRemoteBackend } from '../store/source';
import { CollaboratorClient, REFRESH_PERIOD_MS } from './collaboratorClient';

export function useCollaborator(enabled: boolean) {
  const client = useMemo(() => new CollaboratorClient(), []);
  const [state, setState] = useState(client.state);
  const [resumed, setResumed] = useState(false);

  useEffect(() => client.subscribe(() => setState(client.state)), [client]);

  useEffect(() => {
    if (!enabled) return;
    let live = true;
    client.resume().finally(() => live && setResumed(true));
    return () => {
      live = false;
    };
  }, [enabled, client]);

  const signedIn = enabled && !!state.token && !!state.account;
  /** The signed-in account, whose drafts the forms keep (null: none signed in). */
  const owner = signedIn ? String(state.account?.id || state.account?.identifiant || '') || null : null;

  useEffect(() => {
    if (!signedIn) return;
    setRemoteBackend(client);
    return () => setRemoteBackend(null);
  }, [signedIn, client]);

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

  return { client, state, resumed, counts, owner };
}

export type Collaborator = ReturnType<typeof useCollaborator>;
