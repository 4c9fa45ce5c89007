import { beforeEach, describe, expect, it } from 'vitest';
import { CollaboratorClient } from './collaboratorClient';
import { QUEUE_KEY, readQueue } from './offlineQueue';
import type { Fetcher, MutationRequest } from './api';

class MemoryStorage {
  private m = new Map<string, string>();
  getItem(k: string) {
    return this.m.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.m.set(k, String(v));
  }
  removeItem(k: string) {
    this.m.delete(k);
  }
}

type Reply = { status: number; body?: unknown } | 'network';

/** A server scripted per request: each call takes the next reply for its path. */
function scripted(replies: Record<string, Reply[]>) {
  const sent: Array<{ path: string; body: Record<string, unknown> | null }> = [];
  const fetcher: Fetcher = async (url, init) => {
    const path = url.split('?')[0];
    sent.push({ path, body: init.body ? JSON.parse(String(init.body)) : null });
    const reply = replies[path]?.shift() ?? { status: 200, body: { ok: true, revision: 1, tables: {} } };
    if (reply === 'network') throw new TypeError('Failed to fetch');
    return new Response(JSON.stringify(reply.body ?? {}), { status: reply.status, headers: { 'Content-Type': 'application/json' } });
  };
  return { fetcher, sent };
}

const stay = (id: string, version?: number) => ({ id, op_uuid: `op-${id}`, client_nom: id, version_enregistrement: version });
const queued = (id: string): MutationRequest => ({ op_uuid: `op-${id}`, type: 'upsert', table: 'sejours_passages', record: stay(id), cree_le: '' });

async function signedIn(replies: Record<string, Reply[]>) {
  const server = scripted(replies);
  const client = new CollaboratorClient(server.fetcher);
  await client.adoptSignIn({ token: 't'.repeat(64), compte: { id: 'c1', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur' } });
  server.sent.length = 0;
  return { client, ...server };
}

beforeEach(() => {
  Object.assign(globalThis, { localStorage: new MemoryStorage(), sessionStorage: new MemoryStorage() });
});

describe('queue replay', () => {
  it('stops at a network failure: the first leaves, the second and third stay in order', async () => {
    localStorage.setItem(QUEUE_KEY, JSON.stringify([queued('a'), queued('b'), queued('c')]));
    const { client, sent } = await signedIn({ '/api/wifi/mutate': [{ status: 200, body: { ok: true } }, 'network'] });
    await client.replay();
    expect(readQueue().map((q) => q.op_uuid)).toEqual(['op-b', 'op-c']);
    expect(sent.map((s) => s.path)).toEqual(['/api/wifi/mutate', '/api/wifi/mutate']);
    expect([client.state.online, client.state.queued]).toEqual([false, 2]);
  });

  it('a refusal leaves the queue silently; a conflict leaves it and waits for a choice', async () => {
    localStorage.setItem(QUEUE_KEY, JSON.stringify([queued('a'), queued('b')]));
    const { client } = await signedIn({
      '/api/wifi/mutate': [
        { status: 403, body: { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' } },
        { status: 409, body: { ok: false, conflit: true, current: stay('b', 5), revision: 3 } },
      ],
    });
    await client.replay();
    expect(readQueue()).toEqual([]);
    expect(client.state.conflicts.map((c) => [c.id, c.distant.version_enregistrement, c.source])).toEqual([['b', 5, 'wifi']]);
  });

  it('a 401 signs out with the server text and keeps the stored queue', async () => {
    localStorage.setItem(QUEUE_KEY, JSON.stringify([queued('a')]));
    const { client } = await signedIn({ '/api/wifi/mutate': [{ status: 401, body: { ok: false, erreur: 'Session révoquée par le Propriétaire.' } }] });
    await client.replay();
    expect(readQueue().length).toBe(1);
    expect([client.state.token, client.state.account, client.state.joinMessage]).toEqual(['', null, 'Session révoquée par le Propriétaire.']);
  });
});

describe('mutation sender', () => {
  it('offline: queued once per op_uuid, shown first in the list at once', async () => {
    const { client } = await signedIn({ '/api/wifi/mutate': ['network', 'network'] });
    const r = await client.send({ type: 'upsert', table: 'sejours_passages', record: stay('n') as never });
    await client.send({ type: 'upsert', table: 'sejours_passages', record: stay('n') as never });
    expect(r).toMatchObject({ ok: true, horsLigne: true, message: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.' });
    expect(readQueue().length).toBe(1);
    expect(client.state.tables.sejours_passages.map((x) => x.id)).toEqual(['n']);
    expect(client.state.queued).toBe(1);
  });

  it('refusal carries the server message; a delete gets a fresh op_uuid', async () => {
    const { client, sent } = await signedIn({
      '/api/wifi/mutate': [{ status: 403, body: { ok: false, erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.' } }],
    });
    const r = await client.send({ type: 'delete', table: 'sejours_passages', id: 'x' });
    expect(r).toEqual({ ok: false, message: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.' });
    expect(sent[0].body).toMatchObject({ type: 'delete', id: 'x', force: false });
    expect(String(sent[0].body?.op_uuid)).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('keeping my version sends the local copy forced on the distant version and drops its queued change', async () => {
    localStorage.setItem(QUEUE_KEY, JSON.stringify([queued('b')]));
    const { client, sent } = await signedIn({ '/api/wifi/mutate': [{ status: 409, body: { ok: false, conflit: true, current: stay('b', 7) } }] });
    await client.replay();
    localStorage.setItem(QUEUE_KEY, JSON.stringify([queued('b'), queued('z')]));
    sent.length = 0;
    await client.resolveConflict('local');
    expect(sent[0].body).toMatchObject({ type: 'upsert', force: true, base_version: 7, record: { id: 'b' } });
    expect(sent[0].body?.op_uuid).not.toBe('op-b');
    expect(readQueue().map((q) => q.op_uuid)).toEqual(['op-z']);
    expect(client.state.conflicts).toEqual([]);
  });
});
