import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Conflict } from '../domain/conflict';
import type { ModuleRecord } from '../domain/types';
import { onConflicts, onRecordChange, setRemoteBackend, type TableChange } from '../store/source';
import { ACCOUNT_KEY, CLIENT_MESSAGES, CollaboratorClient, lastIdentifier, type CollabAccount } from './collaboratorClient';
import { LEGACY_QUEUE_KEY, readQueue } from './offlineQueue';
import { TOKEN_KEY, type Fetcher, type MutationRequest } from './api';

const T = 'sejours_passages';

class MemoryStorage {
  m = new Map<string, string>();
  /** A phone whose storage is full: every write throws. */
  full = false;
  getItem(k: string) {
    return this.m.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    if (this.full) throw new DOMException('quota', 'QuotaExceededError');
    this.m.set(k, String(v));
  }
  removeItem(k: string) {
    this.m.delete(k);
  }
}

type Body = MutationRequest & { force?: boolean };
/** A scripted answer taking the place of the next change's normal one. */
type Scripted = 'network' | 'lost' | { status: number; body?: unknown; raw?: string };

const ACCOUNTS: Record<string, CollabAccount> = {
  c1: { id: 'c1', identifiant: 'awa', nom_complet: 'Awa', role: 'gestionnaire' },
  c2: { id: 'c2', identifiant: 'bio', nom_complet: 'Bio', role: 'gestionnaire' },
};

/**
 * The collaboration server in memory: the same version check (a change based on an older version
 * than the stored one, or on a deleted record, is a 409), the same idempotence on op_uuid, roles.
 */
class FakeServer {
  rows: ModuleRecord[] = [];
  deleted = new Set<string>();
  applied: Array<{ op: string; id: string; by: string }> = [];
  /** Every change that reached the server. */
  received: Body[] = [];
  revision = 1;
  offline = false;
  /** Changes cannot reach the server while its snapshots still can. */
  mutateDown = false;
  /** Rows of other tables, sent whole with every whole snapshot. */
  others: Record<string, ModuleRecord[]> = {};
  /** Members sent with the next answer (whole or delta). */
  members: Record<string, unknown> = {};
  /** Whole snapshots go out in chunks with their Content-Length. */
  sized = false;
  script: Scripted[] = [];
  roles: Record<string, string> = {};
  /** Every snapshot request, as its URL. */
  reads: string[] = [];
  /** Which record each revision changed, so that `?depuis=` is answered with what changed since. */
  private log: Array<{ revision: number; id: string }> = [];
  private tokens = new Map<string, CollabAccount>();

  keep(id: string, values: Record<string, unknown> = {}): void {
    this.rows.push({ id, op_uuid: `op-${id}`, version_enregistrement: 1, ...values } as ModuleRecord);
    this.log.push({ revision: ++this.revision, id });
  }

  /** The answer to a snapshot request, whole or since a revision. */
  private snapshot(url: string, account: CollabAccount): Record<string, unknown> {
    const depuis = /[?&]depuis=(\d+)/.exec(url);
    const since = depuis ? Number(depuis[1]) : null;
    if (since === this.revision) return { inchange: true, ok: true, revision: this.revision };
    const members = this.members;
    this.members = {};
    if (since === null || since > this.revision) {
      return { ok: true, compte: account, revision: this.revision, tables: { ...this.others, [T]: this.rows.map((r) => ({ ...r })) }, ...members };
    }
    const ids = new Set(this.log.filter((e) => e.revision > since).map((e) => e.id));
    const upserts = this.rows.filter((r) => ids.has(r.id)).map((r) => ({ ...r }));
    const supprimes = [...ids].filter((id) => !this.row(id));
    return { delta: true, depuis: since, revision: this.revision, compte: account, tables: { [T]: { upserts, supprimes } }, ...members };
  }

  row(id: string): ModuleRecord | undefined {
    return this.rows.find((r) => r.id === id);
  }

  /** A change made elsewhere (the owner's computer, another phone): upsert with `values`, or delete. */
  change(id: string, values: Record<string, unknown> | null): void {
    const at = this.rows.findIndex((r) => r.id === id);
    if (values === null) {
      if (at < 0) return;
      this.rows.splice(at, 1);
    } else {
      const version = at >= 0 ? Number(this.rows[at].version_enregistrement) + 1 : 1;
      const row = { id, op_uuid: `op-${id}-${version}`, version_enregistrement: version, ...values } as ModuleRecord;
      if (at >= 0) this.rows[at] = row;
      else this.rows.push(row);
    }
    this.log.push({ revision: ++this.revision, id });
  }

  signIn(accountId: string): { token: string; compte: CollabAccount } {
    const token = `${accountId}-${this.tokens.size}`.padEnd(64, 't');
    this.tokens.set(token, ACCOUNTS[accountId]);
    return { token, compte: ACCOUNTS[accountId] };
  }

  private json(status: number, body: unknown): Response {
    return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
  }

  /** The text in four chunks, its length announced. */
  private chunked(text: string): Response {
    const bytes = new TextEncoder().encode(text);
    const step = Math.ceil(bytes.length / 4);
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        for (let at = 0; at < bytes.length; at += step) c.enqueue(bytes.slice(at, at + step));
        c.close();
      },
    });
    return new Response(body, { status: 200, headers: { 'Content-Type': 'application/json', 'Content-Length': String(bytes.length) } });
  }

  fetcher: Fetcher = async (url, init) => {
    const token = String((init.headers as Record<string, string> | undefined)?.Authorization ?? '').replace('Bearer ', '');
    const account = this.tokens.get(token);
    if (url === '/api/wifi/logout') return this.json(200, { ok: true });
    if (url.startsWith('/api/wifi/snapshot')) {
      this.reads.push(url);
      if (this.offline) throw new TypeError('Failed to fetch');
      if (!account) return this.json(401, { ok: false });
      const answer = this.snapshot(url, account);
      return this.sized && answer.tables && !answer.delta ? this.chunked(JSON.stringify(answer)) : this.json(200, answer);
    }
    if (url !== '/api/wifi/mutate') return this.json(404, { ok: false });
    const scripted = this.script.shift();
    if (this.offline || this.mutateDown || scripted === 'network') throw new TypeError('Failed to fetch');
    if (!account) return this.json(401, { ok: false, erreur: 'Session révoquée.' });
    const body = JSON.parse(String(init.body)) as Body;
    if (scripted && scripted !== 'lost') {
      this.received.push(body);
      return new Response(scripted.raw ?? JSON.stringify(scripted.body ?? {}), { status: scripted.status });
    }
    const answer = this.mutate(body, account);
    if (scripted === 'lost') return new Response('<html>Bad gateway</html>', { status: 502 });
    return this.json(answer.status, answer.body);
  };

  mutate(body: Body, account: CollabAccount): { status: number; body: Record<string, unknown> } {
    this.received.push(body);
    if ((this.roles[account.id] ?? account.role) === 'lecteur') {
      return { status: 403, body: { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' } };
    }
    if (this.applied.some((a) => a.op === body.op_uuid)) return { status: 200, body: { ok: true, idempotent: true, revision: this.revision } };
    const id = String(body.record?.id ?? body.id);
    const at = this.rows.findIndex((r) => r.id === id);
    if (body.type === 'delete') {
      if (at >= 0) this.rows.splice(at, 1);
      this.deleted.add(id);
    } else {
      const stored = at >= 0 ? Number(this.rows[at].version_enregistrement) : 0;
      const base = body.base_version;
      if (typeof base === 'number' && !body.force && at >= 0 && base < stored) {
        return { status: 409, body: { ok: false, conflit: true, current: this.rows[at], revision: this.revision } };
      }
      if (typeof base === 'number' && !body.force && at < 0 && this.deleted.has(id)) {
        return { status: 409, body: { ok: false, conflit: true, supprime: true, revision: this.revision } };
      }
      const record = { ...body.record, id, op_uuid: body.op_uuid, version_enregistrement: Math.max(stored, base ?? 0) + 1 } as ModuleRecord;
      if (at >= 0) this.rows[at] = record;
      else this.rows.push(record);
      this.deleted.delete(id);
    }
    this.applied.push({ op: body.op_uuid, id, by: account.id });
    this.log.push({ revision: ++this.revision, id });
    return { status: 200, body: { ok: true, record: body.type === 'delete' ? undefined : this.row(id), revision: this.revision } };
  }
}

let storage: MemoryStorage;
let server: FakeServer;

async function phone(accountId: string, client = new CollaboratorClient(server.fetcher)) {
  await client.adoptSignIn(server.signIn(accountId));
  return client;
}

const shown = (c: CollaboratorClient, id: string) => c.state.tables[T].find((r) => r.id === id);
const appliedIds = () => server.applied.map((a) => a.id);

beforeEach(() => {
  storage = new MemoryStorage();
  Object.assign(globalThis, { localStorage: storage, sessionStorage: new MemoryStorage() });
  server = new FakeServer();
});

afterEach(() => setRemoteBackend(null));

describe('answers to a change', () => {
  it.each<[string, Scripted]>([
    ['network failure', 'network'],
    ['503 queue full', { status: 503, body: { ok: false, erreur: "File d'attente pleine" } }],
    ['answer without JSON', { status: 200, raw: '<html></html>' }],
    ['applied, answer lost', 'lost'],
  ])('%s: queued, shown, and delivered once by the next tick', async (_, reply) => {
    const client = await phone('c1');
    server.script.push(reply);
    const out = await client.save(T, { id: 'a', client_nom: 'Kofi' }, null);
    expect(out).toMatchObject({ ok: true, queued: true, message: CLIENT_MESSAGES.horsLigne, record: { id: 'a', client_nom: 'Kofi' } });
    expect([client.state.queued, shown(client, 'a')?.client_nom]).toEqual([1, 'Kofi']);
    await client.tick();
    expect(appliedIds()).toEqual(['a']);
    expect(server.rows.map((r) => [r.id, r.client_nom])).toEqual([['a', 'Kofi']]);
    expect([client.state.queued, readQueue('c1'), client.state.online]).toEqual([0, [], true]);
  });

  it.each([
    [400, 'Table inconnue : seules les fiches des modules peuvent être modifiées.'],
    [403, 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.'],
    [404, 'Fiche introuvable.'],
  ])('a %i is a refusal in the server words, neither queued nor listed', async (status, erreur) => {
    const client = await phone('c1');
    server.script.push({ status, body: { ok: false, erreur } });
    expect(await client.save(T, { id: 'a' }, null)).toEqual({ ok: false, message: `Refusé par le serveur : ${erreur}` });
    expect([readQueue('c1'), client.state.refused, shown(client, 'a')]).toEqual([[], [], undefined]);
  });

  it('a queued change refused at replay is kept with its reason until dismissed, also after a reload', async () => {
    server.keep('r', { client_nom: 'Avant' });
    const client = await phone('c1');
    server.offline = true;
    await client.save(T, { id: 'r', client_nom: 'Après' }, 1);
    server.offline = false;
    server.roles.c1 = 'lecteur';
    await client.tick();
    expect(readQueue('c1')).toEqual([]);
    expect(client.state.refused).toMatchObject([{ table: T, id: 'r', raison: 'Rôle Lecteur : accès strictement en lecture seule.', record: { client_nom: 'Après' } }]);
    expect(shown(client, 'r')?.client_nom).toBe('Avant');
    const reloaded = await phone('c1');
    expect(reloaded.state.refused.map((r) => r.id)).toEqual(['r']);
    reloaded.dismissRefused(reloaded.state.refused[0].op_uuid);
    expect(reloaded.state.refused).toEqual([]);
    expect((await phone('c1')).state.refused).toEqual([]);
  });

  it.each([
    ['sent while offline', false],
    ['saved behind an older queued change', true],
  ])('a change the phone cannot store is reported failed (%s)', async (_, olderQueued) => {
    const client = await phone('c1');
    server.offline = true;
    if (olderQueued) await client.save(T, { id: 'old' }, null);
    storage.full = true;
    server.offline = !olderQueued;
    const out = await client.save(T, { id: 'b', client_nom: 'Perdu' }, null);
    expect(out).toEqual({ ok: false, message: "Stockage du téléphone plein : la modification n'a pas été enregistrée." });
    expect(readQueue('c1').map((q) => q.record?.id)).toEqual(olderQueued ? ['old'] : []);
    expect([shown(client, 'b'), appliedIds()]).toEqual([undefined, []]);
  });
});

describe('the queue', () => {
  it('two offline edits of one record both reach the server, the second based on the first', async () => {
    server.keep('r', { client_nom: 'v1' });
    const client = await phone('c1');
    server.offline = true;
    await client.save(T, { id: 'r', client_nom: 'v2' }, 1);
    const firstShown = shown(client, 'r')!;
    expect(firstShown.version_enregistrement).toBe(2);
    await client.save(T, { id: 'r', client_nom: 'v3' }, firstShown.version_enregistrement);
    server.offline = false;
    await client.tick();
    expect(server.received.map((b) => [b.record?.client_nom, b.base_version])).toEqual([['v2', 1], ['v3', 2]]);
    expect(server.row('r')).toMatchObject({ client_nom: 'v3', version_enregistrement: 3 });
    expect([client.state.conflicts, client.state.queued, shown(client, 'r')?.client_nom]).toEqual([[], 0, 'v3']);
  });

  it('a new save goes behind the queued ones; base_version only for an edit', async () => {
    server.keep('r', { client_nom: 'Avant', chambre: '12' });
    const client = await phone('c1');
    server.offline = true;
    await client.save(T, { id: 'a', client_nom: 'Nouveau' }, null);
    server.offline = false;
    const out = await client.save(T, { id: 'r', client_nom: 'Après' }, 1);
    expect(out).toMatchObject({ ok: true, record: { id: 'r', client_nom: 'Après', chambre: '12', version_enregistrement: 2 } });
    expect(out.ok && out.queued).toBeFalsy();
    expect(server.received.map((b) => [b.record?.id, 'base_version' in b])).toEqual([['a', false], ['r', true]]);
    expect(appliedIds()).toEqual(['a', 'r']);
  });

  it('the door hears of a queued change once tables() shows it', async () => {
    const client = await phone('c1');
    setRemoteBackend(client);
    const heard: Array<[TableChange, ModuleRecord | undefined]> = [];
    const stop = onRecordChange((c) => heard.push([c, client.tables()[T]?.find((r) => r.id === 'a')]));
    server.offline = true;
    await client.save(T, { id: 'a', client_nom: 'Kofi' }, null);
    stop();
    expect(heard.map(([c, row]) => [c.table, c.reset, c.put.map((r) => r.id), row?.client_nom])).toEqual([[T, false, ['a'], 'Kofi']]);
  });
});

describe('accounts', () => {
  it('a queue left at sign-out waits for its owner: the next account neither sees nor sends it', async () => {
    const client = await phone('c1');
    server.offline = true;
    await client.save(T, { id: 'a', client_nom: 'De Awa' }, null);
    await client.signOut();
    server.offline = false;
    await phone('c2', client);
    await client.tick();
    expect([client.state.queued, shown(client, 'a'), server.received]).toEqual([0, undefined, []]);
    await client.signOut();
    await phone('c1', client);
    expect(client.state.queued).toBe(1);
    await client.tick();
    expect(server.applied).toMatchObject([{ id: 'a', by: 'c1' }]);
  });

  it('changes queued before queues had an owner go to the first account signing in', async () => {
    const old: MutationRequest = { op_uuid: 'op-old', type: 'upsert', table: T, record: { id: 'o' }, cree_le: '' };
    storage.setItem(LEGACY_QUEUE_KEY, JSON.stringify([old]));
    await phone('c2');
    expect([readQueue('c2').map((q) => q.op_uuid), storage.getItem(LEGACY_QUEUE_KEY)]).toEqual([['op-old'], null]);
    expect((await phone('c1')).state.queued).toBe(0);
  });
});

describe('conflicts', () => {
  /** Phone c1 edits r offline from version 1 while c2 `other`s it; c1 comes back and meets the conflict. */
  async function meet(other: 'edit' | 'delete') {
    server.keep('r', { client_nom: 'v1' });
    const reported: Conflict[] = [];
    const stop = onConflicts((list) => reported.push(...list));
    const a = await phone('c1');
    const b = await phone('c2');
    server.offline = true;
    await a.save(T, { id: 'r', client_nom: 'Awa' }, 1);
    server.offline = false;
    if (other === 'edit') await b.save(T, { id: 'r', client_nom: 'Bio' }, 1);
    else await b.remove(T, ['r']);
    await a.tick();
    return { a, reported, stop };
  }

  it('"keep mine" is kept across a reload and offline, and settled only once the server took it', async () => {
    const { a, reported, stop } = await meet('edit');
    expect(a.state.conflicts).toMatchObject([{ id: 'r', local: { client_nom: 'Awa' }, distant: { client_nom: 'Bio', version_enregistrement: 2 }, source: 'wifi' }]);
    const sent = server.received.length;
    await a.tick();
    expect([server.received.length, readQueue('c1').length]).toEqual([sent, 1]);

    const reloaded = await phone('c1');
    expect(reported.map((c) => c.id)).toEqual(['r', 'r']);
    server.offline = true;
    expect(await reloaded.resolveConflict('local')).toBe(CLIENT_MESSAGES.reseau);
    expect([reloaded.state.conflicts.length, readQueue('c1').length]).toEqual([1, 1]);

    server.offline = false;
    await reloaded.resolveConflict('local');
    expect(server.received.at(-1)).toMatchObject({ force: true, base_version: 2, record: { id: 'r', client_nom: 'Awa' } });
    expect(server.row('r')?.client_nom).toBe('Awa');
    expect([reloaded.state.conflicts, readQueue('c1'), (await phone('c1')).state.conflicts]).toEqual([[], [], []]);
    stop();
  });

  it.each([
    ['edit', { client_nom: 'Bio', version_enregistrement: 2 }, 'Bio'],
    ['delete', null, undefined],
  ] as const)('after a remote %s, "take theirs" drops the queued change and shows the server row', async (other, distant, after) => {
    const { a, stop } = await meet(other);
    expect(a.state.conflicts).toMatchObject([{ id: 'r', local: { client_nom: 'Awa' }, distant }]);
    await a.resolveConflict('distant');
    expect([a.state.conflicts, readQueue('c1'), shown(a, 'r')?.client_nom]).toEqual([[], [], after]);
    expect((await phone('c1')).state.conflicts).toEqual([]);
    stop();
  });
});

/** A small deterministic generator, so that a failing sequence can be replayed. */
function random(start: number): () => number {
  let x = start >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) / 2 ** 32;
  };
}

const rowsOf = (c: CollaboratorClient) => c.state.tables[T].map((r) => [r.id, r.client_nom, r.version_enregistrement]);
const serverRows = () => server.rows.map((r) => [r.id, r.client_nom, r.version_enregistrement]);

describe('changes since the last revision', () => {
  it.each([
    [1, 30, 4],
    [7, 40, 1],
    [42, 25, 9],
  ])('start %i: %i rounds of up to %i random upserts and deletions end with the rows of a whole snapshot', async (start, rounds, most) => {
    const next = random(start);
    for (let i = 0; i < 20; i++) server.keep(`r${i}`, { client_nom: `n${i}` });
    const client = await phone('c1');
    setRemoteBackend(client);
    const heard: TableChange[] = [];
    const stop = onRecordChange((c) => heard.push(c));
    let created = 20;
    for (let round = 0; round < rounds; round++) {
      const n = 1 + Math.floor(next() * most);
      for (let k = 0; k < n; k++) {
        const roll = next();
        const pick = server.rows[Math.floor(next() * server.rows.length)];
        if (roll < 0.35 || !pick) server.change(`r${created++}`, { client_nom: `new${round}` });
        else if (roll < 0.7) server.change(pick.id, { client_nom: `edit${round}.${k}` });
        else server.change(pick.id, null);
      }
      await client.refresh();
      expect(rowsOf(client)).toEqual(serverRows());
    }
    stop();
    const fresh = await phone('c1', new CollaboratorClient(server.fetcher));
    expect(rowsOf(fresh)).toEqual(rowsOf(client));
    // After the first load every read asks for what changed since; every change heard is a patch.
    expect(server.reads.slice(1, rounds + 1).every((u) => /\?depuis=\d+$/.test(u))).toBe(true);
    expect(heard.length).toBe(rounds);
    expect(heard.every((c) => c.table === T && !c.reset && c.put.length + c.removed.length > 0)).toBe(true);
  });

  it('nothing changed: the answer says so, and the tables keep their arrays', async () => {
    server.keep('a', { client_nom: 'A' });
    const client = await phone('c1');
    const before = client.state.tables[T];
    await client.refresh();
    expect(server.reads).toEqual(['/api/wifi/snapshot', `/api/wifi/snapshot?depuis=${server.revision}`]);
    expect([client.state.tables[T] === before, client.state.online]).toEqual([true, true]);
  });

  it('the queued changes stay laid over the rows a delta brings', async () => {
    server.keep('r', { client_nom: 'Serveur' });
    server.keep('s', { client_nom: 'Avant' });
    const client = await phone('c1');
    server.mutateDown = true;
    await client.save(T, { id: 'r', client_nom: 'Téléphone' }, 1);
    await client.save(T, { id: 'q', client_nom: 'Nouveau' }, null);
    server.change('r', { client_nom: 'Bureau' });
    server.change('s', { client_nom: 'Après' });
    server.change('t', { client_nom: 'Ajout' });
    await client.refresh();
    expect(server.reads.at(-1)).toMatch(/\?depuis=/);
    expect(Object.fromEntries(client.state.tables[T].map((x) => [x.id, x.client_nom]))).toEqual({
      q: 'Nouveau',
      r: 'Téléphone',
      s: 'Après',
      t: 'Ajout',
    });
    expect(client.state.queued).toBe(2);
    server.mutateDown = false;
    await client.tick();
    expect(client.state.conflicts.map((c) => [c.id, c.distant?.client_nom])).toEqual([['r', 'Bureau']]);
  });

  it('a delta that is not from the revision asked for is dropped, and the next read is whole', async () => {
    server.keep('a', { client_nom: 'A' });
    const client = await phone('c1');
    const rev = server.revision;
    const fetcher: Fetcher = async (url, init) =>
      url.includes('depuis=')
        ? new Response(JSON.stringify({ delta: true, depuis: rev - 1, revision: rev + 5, tables: { [T]: { upserts: [], supprimes: ['a'] } } }))
        : server.fetcher(url, init);
    const odd = new CollaboratorClient(fetcher);
    await odd.adoptSignIn(server.signIn('c1'));
    await odd.refresh();
    expect([odd.state.revision, odd.state.tables[T].map((r) => r.id)]).toEqual([-1, ['a']]);
    await odd.refresh();
    expect([odd.state.revision, rowsOf(odd)]).toEqual([rev, rowsOf(client)]);
  });
});

describe('published members', () => {
  it('the owner\'s members come with the first snapshot and change only when a delta carries them', async () => {
    server.keep('a', { client_nom: 'A' });
    server.members = { clotures_caisse: [{ jour: '01/12/2026' }], journee_hotel: { changement_journee: '06:00' } };
    const client = await phone('c1');
    server.change('a', { client_nom: 'B' });
    await client.refresh();
    expect([client.published('clotures_caisse'), client.published('journee_hotel')]).toEqual([[{ jour: '01/12/2026' }], { changement_journee: '06:00' }]);
    server.members = { clotures_caisse: [{ jour: '01/12/2026' }, { jour: '02/12/2026' }] };
    server.change('a', { client_nom: 'C' });
    await client.refresh();
    expect([(client.published('clotures_caisse') as unknown[]).length, client.published('journee_hotel'), client.published('tables')]).toEqual([
      2,
      { changement_journee: '06:00' },
      undefined,
    ]);
    await client.signOut();
    expect(client.published('clotures_caisse')).toBeUndefined();
  });
});

describe('first load', () => {
  it.each([
    ['with its length, by the bytes downloaded', true, [null, 24, 49, 74, 99]],
    ['without, by the tables applied', false, [null, 20, 40, 60, 80, 100]],
  ])('progress %s, then none', async (_, sized, expected) => {
    for (let i = 0; i < 50; i++) server.keep(`r${i}`, { client_nom: `Client ${i}` });
    server.sized = sized;
    const client = new CollaboratorClient(server.fetcher);
    const seen: Array<number | null> = [];
    client.subscribe(() => {
      const p = client.state.loading;
      if (p && seen.at(-1) !== p.percent) seen.push(p.percent);
    });
    await client.adoptSignIn(server.signIn('c1'));
    expect(seen.map((p) => (p === null ? null : Math.round(p / 5) * 5))).toEqual(expected.map((p) => (p === null ? null : Math.round(p / 5) * 5)));
    expect([client.state.loading, client.state.tables[T].length]).toEqual([null, 50]);
  });

  it('a change saved while the tables are shown one by one leaves none of them out', async () => {
    const tables = ['chambres_hotel', 'reservations_hotel', 'menage_chambres', 'caisse_reception'];
    for (const t of tables) server.others[t] = [{ id: `${t}-1`, op_uuid: 'op', version_enregistrement: 1 } as ModuleRecord];
    server.keep('a', { client_nom: 'A' });
    const client = new CollaboratorClient(server.fetcher);
    let saved: Promise<unknown> | null = null;
    client.subscribe(() => {
      if (!saved && client.state.loading?.percent === 20) saved = client.save(T, { id: 'b', client_nom: 'B' }, null);
    });
    await client.adoptSignIn(server.signIn('c1'));
    await saved;
    await client.refresh();
    expect(tables.map((t) => client.state.tables[t]?.map((r) => r.id))).toEqual(tables.map((t) => [`${t}-1`]));
    expect(client.state.tables[T].map((r) => r.id).sort()).toEqual(['a', 'b']);
  });

  it('a reload opens at once with the kept account, its identifier offered on the join screen; a revoked session goes back there', async () => {
    const signedIn = server.signIn('c1');
    const first = new CollaboratorClient(server.fetcher);
    await first.adoptSignIn(signedIn);
    expect(lastIdentifier()).toBe('awa');
    expect(JSON.parse(sessionStorage.getItem(ACCOUNT_KEY) ?? '{}')).toEqual({ id: 'c1', identifiant: 'awa', nom_complet: 'Awa', role: 'gestionnaire' });
    sessionStorage.setItem(TOKEN_KEY, signedIn.token);
    server.offline = true;
    const reloaded = new CollaboratorClient(server.fetcher);
    await reloaded.resume();
    expect([reloaded.state.token, reloaded.state.account?.identifiant]).toEqual([signedIn.token, 'awa']);
    await reloaded.refresh();
    expect(reloaded.state.online).toBe(false);

    server.offline = false;
    sessionStorage.setItem(TOKEN_KEY, 'revoque'.padEnd(64, 'x'));
    const revoked = new CollaboratorClient(server.fetcher);
    await revoked.resume();
    await revoked.refresh();
    expect([revoked.state.token, revoked.state.account, sessionStorage.getItem(ACCOUNT_KEY)]).toEqual(['', null, null]);
    expect(lastIdentifier()).toBe('awa');
  });
});
