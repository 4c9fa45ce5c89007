import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MAX_PATCH_FAILURES, MAX_PULLS, PullCycle, pullAndApply, type PullDeps } from './pull';
import { checkInvitationCode, invitationMessage, shareableInvitation } from './invitationText';
import { buildInvitation, type Invitation } from '../access/invitations';
import type { Conflict } from '../domain/conflict';
import { applyPulledChange, onConflicts, onRecordChange, type PulledChange } from '../store/source';
import { deleteRecords, readRecord, upsertRecord } from '../store/records';
import { readKeptConflicts } from '../store/conflictsStore';
import { freshDatabase, rawJournal } from '../store/testing';
import { mergeStructure } from '../domain/identity';
import { buildPatchParts, buildSnapshot } from './snapshot';
import type { PatchDocument } from './publication';

type Mutation = Record<string, unknown> & { op_uuid: string };

/**
 * The collaboration server as the owner sees it: changes wait until confirmed, the account and
 * invitation copies until their sequence is confirmed. `lossy` forgets confirmations (a server
 * restarted from a state file written before them).
 */
function fakeServer(pending: Mutation[] = []) {
  const s = {
    pending: [...pending],
    copies: null as { comptes: unknown[] | null; invitations: unknown[] | null } | null,
    sequence: 0,
    lossy: false,
    failPublications: 0,
    published: [] as string[],
    patches: [] as string[],
    /** The answers to the next patches (an Error is thrown); by default accepted. */
    patchAnswers: [] as Array<Record<string, unknown> | Error>,
    calls: [] as Array<[string, Record<string, unknown>]>,
    phoneSends(m: Mutation) {
      s.pending.push(m);
    },
    serverCopies(comptes: unknown[] | null, invitations: unknown[] | null) {
      s.copies = { comptes, invitations };
      s.sequence++;
    },
    async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<string | null> {
      s.calls.push([cmd, args]);
      if (cmd === 'maj_snapshot_wifi') {
        if (s.failPublications > 0) {
          s.failPublications--;
          throw new Error('serveur occupé');
        }
        s.published.push(String(args.snapshotJson));
        return null;
      }
      if (cmd === 'maj_patch_wifi') {
        s.patches.push(String(args.patchJson));
        const answer = s.patchAnswers.shift() ?? { ok: true, revision: 10 };
        if (answer instanceof Error) throw answer;
        return JSON.stringify(answer);
      }
      if (!s.lossy) {
        const done = new Set(args.confirmes as string[]);
        s.pending = s.pending.filter((m) => !done.has(m.op_uuid));
        if (args.maj_confirmee === s.sequence) s.copies = null;
      }
      return JSON.stringify({
        mutations: s.pending,
        comptes_maj: s.copies?.comptes ?? null,
        invitations_maj: s.copies?.invitations ?? null,
        ...(s.copies ? { maj_sequence: s.sequence } : {}),
        sessions: [{ token: 't' }],
        revision: 9,
      });
    },
  };
  return s;
}

function recordingDeps(server: ReturnType<typeof fakeServer>, onApply: (m: PulledChange) => void = () => undefined) {
  const applied: string[] = [];
  const deps: PullDeps = {
    invoke: (cmd, args) => server.invoke(cmd, args),
    apply: async (m) => {
      onApply(m);
      applied.push([m.type, m.table, m.record?.id ?? m.id, m.op_uuid, `base=${m.base_version ?? '-'}`, m.utilisateur].filter(Boolean).join(' '));
      return m.type === 'autre' ? 'ignore' : 'ecrit';
    },
    storeAccounts: async (list) => void applied.push(`comptes ${list.length}`),
    storeInvitations: async (list) => void applied.push(`invitations ${list.length}`),
  };
  return { deps, applied };
}

const BATCH: Mutation[] = [
  { op_uuid: 'op-1', type: 'upsert', table: 'sejours_passages', record: { id: 's1' }, base_version: 3, utilisateur: 'awa' },
  { op_uuid: 'op-2', type: 'delete', table: 'chambres_hotel', id: 'c9', utilisateur: 'awa' },
  { op_uuid: 'op-3', type: 'autre', table: 'chambres_hotel' },
];

describe('pull', () => {
  it('applies each change with its base, stores the copies, and confirms all of it at once with a second pull', async () => {
    const server = fakeServer(BATCH);
    server.serverCopies([{ id: 'c-awa' }], []);
    const { deps, applied } = recordingDeps(server);
    const r = await pullAndApply(deps, { confirmes: ['op-0'] });
    expect(applied).toEqual([
      'upsert sejours_passages s1 op-1 base=3 awa',
      'delete chambres_hotel c9 op-2 base=- awa',
      'autre chambres_hotel op-3 base=-',
      'comptes 1',
      'invitations 0',
    ]);
    expect(server.calls).toEqual([
      ['tirer_mutations_wifi', { confirmes: ['op-0'] }],
      ['tirer_mutations_wifi', { confirmes: ['op-1', 'op-2', 'op-3'], maj_confirmee: 1 }],
    ]);
    expect([server.pending, server.copies]).toEqual([[], null]);
    expect(r.outcomes).toEqual({ ecrit: 2, deja: 0, conflit: 0, ignore: 1 });
    expect([r.pulls, r.accountsChanged, r.invitationsChanged, r.doc.revision]).toEqual([2, true, true, 9]);
    expect(r.next).toEqual({ confirmes: [], majConfirmee: undefined });
  });

  it('keeps pulling while the phones send more, up to the bound, and leaves the rest to confirm next time', async () => {
    const server = fakeServer([BATCH[0]]);
    let n = 1;
    const { deps } = recordingDeps(server, () => {
      if (n < 3) server.phoneSends({ ...BATCH[1], op_uuid: `op-more-${n++}` });
    });
    const r = await pullAndApply(deps, { confirmes: [] });
    expect(server.calls.map(([, a]) => a.confirmes)).toEqual([[], ['op-1'], ['op-more-1'], ['op-more-2']]);
    expect([r.pulls, r.next.confirmes]).toEqual([4, []]);

    const endless = fakeServer([BATCH[0]]);
    let k = 0;
    const flood = recordingDeps(endless, () => endless.phoneSends({ ...BATCH[1], op_uuid: `op-flood-${k++}` }));
    const f = await pullAndApply(flood.deps, { confirmes: [] });
    expect(f.pulls).toBe(MAX_PULLS);
    expect(f.next.confirmes).toEqual([`op-flood-${MAX_PULLS - 2}`]);
  });

  it('a failed write stops the cycle: nothing of the batch is confirmed', async () => {
    const server = fakeServer(BATCH);
    const { deps } = recordingDeps(server, (m) => {
      if (m.op_uuid === 'op-2') throw new Error('disque plein');
    });
    await expect(pullAndApply(deps, { confirmes: [] })).rejects.toThrow('disque plein');
    expect(server.calls).toHaveLength(1);
    expect(server.pending.map((m) => m.op_uuid)).toEqual(['op-1', 'op-2', 'op-3']);
  });

  it('null copies leave accounts and invitations alone', async () => {
    const server = fakeServer();
    const { deps, applied } = recordingDeps(server);
    const r = await pullAndApply(deps, { confirmes: [] });
    expect(applied).toEqual([]);
    expect([r.pulls, r.next]).toEqual([1, { confirmes: [], majConfirmee: undefined }]);
  });
});

const storeDeps = (server: ReturnType<typeof fakeServer>): PullDeps => ({
  invoke: (cmd, args) => server.invoke(cmd, args),
  apply: applyPulledChange,
  storeAccounts: async () => undefined,
  storeInvitations: async () => undefined,
});

const phoneEdit = (op: string, base: number | undefined, values: Record<string, unknown>): Mutation => ({
  op_uuid: op,
  type: 'upsert',
  table: 'chambres_hotel',
  record: { id: 'c1', version_enregistrement: (base ?? 0) + 1, ...values },
  ...(base === undefined ? {} : { base_version: base }),
  utilisateur: 'awa',
});

describe('pulled changes against the store', () => {
  let reported: Conflict[] = [];
  let stop = () => undefined as void;
  beforeEach(async () => {
    await freshDatabase();
    reported = [];
    stop = onConflicts((list) => void reported.push(...list));
  });
  afterEach(() => stop());

  it('a change handed again after a restart (its confirmation lost, the pull memory empty) is written once', async () => {
    const server = fakeServer([phoneEdit('op-1', undefined, { numero_chambre: 'CH-1' })]);
    server.lossy = true;
    const first = await pullAndApply(storeDeps(server), { confirmes: [] });
    expect([first.outcomes.ecrit, first.pulls]).toEqual([1, 2]);
    server.lossy = false;
    const again = await pullAndApply(storeDeps(server), { confirmes: [] });
    expect(again.outcomes).toEqual({ ecrit: 0, deja: 1, conflit: 0, ignore: 0 });
    expect(server.pending).toEqual([]);
    expect((await readRecord('chambres_hotel', 'c1'))?.version_enregistrement).toBe(1);
    expect((await rawJournal()).filter((e) => e.cible === 'chambres_hotel:c1').map((e) => e.action)).toEqual(['CREATION']);
  });

  it.each<[string, number | undefined, 'ecrit' | 'conflit']>([
    ['based on the stored version', 2, 'ecrit'],
    ['based on an older version', 1, 'conflit'],
    ['without a base (an older server)', undefined, 'ecrit'],
  ])('a phone change %s: %s, and confirmed either way', async (_name, base, outcome) => {
    await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-1' }, 'proprietaire');
    await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-1 bis' }, 'proprietaire');
    const server = fakeServer([phoneEdit('op-9', base, { numero_chambre: 'CH-9' })]);
    const r = await pullAndApply(storeDeps(server), { confirmes: [] });
    expect(r.outcomes[outcome]).toBe(1);
    expect(server.calls[1][1].confirmes).toEqual(['op-9']);
    expect(server.pending).toEqual([]);
    const stored = await readRecord('chambres_hotel', 'c1');
    const kept = await readKeptConflicts();
    if (outcome === 'conflit') {
      expect([stored?.numero_chambre, stored?.version_enregistrement]).toEqual(['CH-1 bis', 2]);
      expect(kept.map((c) => [c.id, c.local?.numero_chambre, c.distant?.numero_chambre, c.source])).toEqual([['c1', 'CH-1 bis', 'CH-9', 'wifi']]);
      expect(reported.map((c) => c.distant?.numero_chambre)).toEqual(['CH-9']);
    } else {
      expect([stored?.numero_chambre, stored?.version_enregistrement]).toEqual(['CH-9', 3]);
      expect([kept, reported]).toEqual([[], []]);
    }
  });

  it('a phone edit of a record deleted here is a kept conflict, confirmed, and the record stays deleted', async () => {
    await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-1' }, 'proprietaire');
    await deleteRecords('chambres_hotel', ['c1'], 'proprietaire');
    const server = fakeServer([phoneEdit('op-9', 1, { numero_chambre: 'CH-9' })]);
    const r = await pullAndApply(storeDeps(server), { confirmes: [] });
    expect([r.outcomes.conflit, server.pending.length]).toEqual([1, 0]);
    expect(await readRecord('chambres_hotel', 'c1')).toBeUndefined();
    expect((await readKeptConflicts()).map((c) => [c.local, c.distant?.numero_chambre])).toEqual([[null, 'CH-9']]);
  });
});

describe('publication', () => {
  beforeEach(freshDatabase);

  const cycleOn = (server: ReturnType<typeof fakeServer>, snapshot: () => Promise<string> = async () => '{}') =>
    new PullCycle({ ...storeDeps(server), running: () => true, snapshotText: snapshot });

  it('a failed publication stays due and goes out at the next run; an up-to-date snapshot is not sent again', async () => {
    const server = fakeServer();
    server.failPublications = 1;
    const cycle = cycleOn(server);
    cycle.markUnpublished();
    const steps: Array<[number, boolean]> = [];
    for (let i = 0; i < 3; i++) {
      await cycle.run();
      steps.push([server.published.length, cycle.unpublished]);
    }
    expect(steps).toEqual([
      [0, true],
      [1, false],
      [1, false],
    ]);
    expect(server.calls.map(([cmd]) => cmd)).toEqual([
      'tirer_mutations_wifi',
      'maj_snapshot_wifi',
      'tirer_mutations_wifi',
      'maj_snapshot_wifi',
      'tirer_mutations_wifi',
    ]);
  });

  it('record changes from the store feed make the snapshot due (training ones do not); a pulled change goes out in the same run', async () => {
    const server = fakeServer();
    const snapshot = async () => JSON.stringify((await readRecord('chambres_hotel', 'c1')) ?? null);
    const cycle = cycleOn(server, snapshot);
    const stop = onRecordChange((c) => void cycle.recordChanged(c));
    try {
      await upsertRecord('chambres_hotel', { id: 't1', numero_chambre: 'CH-F' }, 'proprietaire', true);
      expect(cycle.unpublished).toBe(false);
      await upsertRecord('chambres_hotel', { id: 'c0', numero_chambre: 'CH-0' }, 'proprietaire');
      expect(cycle.unpublished).toBe(true);
      await cycle.run();
      server.phoneSends(phoneEdit('op-1', undefined, { numero_chambre: 'CH-1' }));
      await cycle.run();
      expect(server.published.map((t) => JSON.parse(t)?.numero_chambre ?? null)).toEqual([null, 'CH-1']);
      expect(cycle.unpublished).toBe(false);
    } finally {
      stop();
    }
  });

  it('runs asked for during a run wait for it and share one more run', async () => {
    const server = fakeServer();
    let entered!: () => void;
    let release!: () => void;
    const inside = new Promise<void>((r) => (entered = r));
    const gate = new Promise<void>((r) => (release = r));
    const cycle = new PullCycle({
      ...storeDeps(server),
      invoke: async (cmd, args) => {
        if (server.calls.length === 0) {
          entered();
          await gate;
        }
        return server.invoke(cmd, args);
      },
      running: () => true,
      snapshotText: async () => '{}',
    });
    const first = cycle.run();
    await inside;
    const [second, third] = [cycle.run(), cycle.run()];
    expect([second === third, first === second, cycle.busy]).toEqual([true, false, true]);
    release();
    await Promise.all([first, second]);
    expect([server.calls.filter(([cmd]) => cmd === 'tirer_mutations_wifi').length, cycle.busy]).toEqual([2, false]);
  });

  it('the last pull before stopping applies and confirms, without publishing', async () => {
    const server = fakeServer([phoneEdit('op-1', undefined, { numero_chambre: 'CH-1' })]);
    const cycle = cycleOn(server);
    cycle.markUnpublished();
    const r = await cycle.lastPull();
    expect([r?.outcomes.ecrit, server.pending.length, server.published.length]).toEqual([1, 0, 0]);
    expect((await readRecord('chambres_hotel', 'c1'))?.numero_chambre).toBe('CH-1');
  });
});

describe('patches', () => {
  beforeEach(freshDatabase);
  const fallbacks = { invitations: [], structure: mergeStructure({}) };

  function patchingCycle(server: ReturnType<typeof fakeServer>) {
    const cycle = new PullCycle({
      ...storeDeps(server),
      running: () => true,
      snapshotText: async () => 'ENTIER',
      patchParts: (members, deleted) => buildPatchParts(fallbacks, members, deleted),
    });
    const stop = onRecordChange((c) => void cycle.recordChanged(c));
    return { cycle, stop };
  }
  const sent = (server: ReturnType<typeof fakeServer>) => server.calls.map(([cmd]) => cmd).filter((c) => c !== 'tirer_mutations_wifi');
  const lastPatch = (server: ReturnType<typeof fakeServer>): PatchDocument => JSON.parse(server.patches.at(-1)!);
  const ids = (rows: { id: string }[] | undefined) => (rows ?? []).map((r) => r.id).sort();

  it('the writes of a cycle go out as one patch: rows as stored, deletions with their tombstones, no training row', async () => {
    const server = fakeServer();
    const { cycle, stop } = patchingCycle(server);
    try {
      for (const id of ['c1', 'c2', 'c3']) await upsertRecord('chambres_hotel', { id, numero_chambre: id.toUpperCase() }, 'proprietaire');
      await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-1 bis' }, 'proprietaire');
      await deleteRecords('chambres_hotel', ['c2'], 'proprietaire');
      await upsertRecord('chambres_hotel', { id: 't1', numero_chambre: 'CH-F' }, 'proprietaire', true);
      await upsertRecord('sejours_passages', { id: 's1', numero_fiche: 'F-1' }, 'proprietaire');
      await cycle.run();
      expect(sent(server)).toEqual(['maj_patch_wifi']);
      const doc = lastPatch(server);
      expect(Object.keys(doc.tables ?? {}).sort()).toEqual(['chambres_hotel', 'sejours_passages']);
      const rooms = doc.tables!.chambres_hotel;
      expect([ids(rooms.upserts), rooms.supprimes]).toEqual([['c1', 'c3'], ['c2']]);
      expect(rooms.upserts.find((r) => r.id === 'c1')).toMatchObject({ numero_chambre: 'CH-1 bis', version_enregistrement: 2 });
      expect([ids(doc.tables!.sejours_passages.upserts), doc.tables!.sejours_passages.supprimes]).toEqual([['s1'], []]);
      expect(doc.tombstones?.map((t) => [t.table, t.id, t.version])).toEqual([['chambres_hotel', 'c2', 1]]);
      expect(server.patches[0]).not.toContain('t1');
      expect([doc.clotures_caisse, doc.comptes]).toEqual([[], undefined]);

      // Nothing new: nothing sent. One more write: only it, and the closes left out (unchanged).
      await cycle.run();
      expect(sent(server)).toEqual(['maj_patch_wifi']);
      await upsertRecord('chambres_hotel', { id: 'c3', numero_chambre: 'CH-3 ter' }, 'proprietaire');
      cycle.memberChanged('structure');
      await cycle.run();
      const next = lastPatch(server);
      expect([sent(server).length, Object.keys(next.tables!), ids(next.tables!.chambres_hotel.upserts)]).toEqual([2, ['chambres_hotel'], ['c3']]);
      expect(['clotures_caisse' in next, 'tombstones' in next, 'structure' in next]).toEqual([false, false, true]);
    } finally {
      stop();
    }
  });

  it("the hotel day's settings: in the whole snapshot, and in a patch when they changed", async () => {
    let day: unknown = { changement_journee: '06:00', jour_hotel: null };
    const withDay = { ...fallbacks, hotelDay: async () => day };
    expect((await buildSnapshot(withDay)).journee_hotel).toEqual(day);
    expect('journee_hotel' in (await buildSnapshot(fallbacks))).toBe(false);
    const server = fakeServer();
    const cycle = new PullCycle({ ...storeDeps(server), running: () => true, snapshotText: async () => 'ENTIER', patchParts: (m, d) => buildPatchParts(withDay, m, d) });
    const sentDays: unknown[] = [];
    for (const next of [{ changement_journee: '05:00', jour_hotel: null }, null, { changement_journee: '05:00', jour_hotel: '07/12/2026' }]) {
      if (next) day = next;
      const before = server.patches.length;
      cycle.memberChanged('journee_hotel');
      await cycle.run();
      sentDays.push(server.patches.length > before ? lastPatch(server).journee_hotel : 'rien');
    }
    // The second run found the settings as last sent: no patch.
    expect(sentDays).toEqual([{ changement_journee: '05:00', jour_hotel: null }, 'rien', { changement_journee: '05:00', jour_hotel: '07/12/2026' }]);
  });

  it.each<[string, Record<string, unknown> | Error, string[], string[]]>([
    ['the server lost its snapshot', { ok: false, republier: true }, ['maj_patch_wifi', 'maj_snapshot_wifi'], ['maj_patch_wifi']],
    ['a host without patches', new Error('Commande hôte inconnue : maj_patch_wifi'), ['maj_patch_wifi', 'maj_snapshot_wifi'], ['maj_snapshot_wifi']],
    ['a failure', new Error('serveur occupé'), ['maj_patch_wifi'], ['maj_patch_wifi']],
    ['a refusal', { ok: false }, ['maj_patch_wifi'], ['maj_patch_wifi']],
  ])('a patch answered by %s', async (_name, answer, first, second) => {
    const server = fakeServer();
    server.patchAnswers.push(answer);
    const { cycle, stop } = patchingCycle(server);
    try {
      await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-1' }, 'proprietaire');
      await cycle.run();
      expect(sent(server)).toEqual(first);
      const retried = first.length === 1;
      expect(cycle.unpublished).toBe(retried);
      await upsertRecord('chambres_hotel', { id: 'c2', numero_chambre: 'CH-2' }, 'proprietaire');
      await cycle.run();
      expect(sent(server).slice(first.length)).toEqual(second);
      // A failed batch goes again with what came after it; a whole snapshot took it already.
      if (second[0] === 'maj_patch_wifi') expect(ids(lastPatch(server).tables!.chambres_hotel.upserts)).toEqual(retried ? ['c1', 'c2'] : ['c2']);
      expect(cycle.unpublished).toBe(false);
    } finally {
      stop();
    }
  });

  it('patches failing in a row give way to the whole snapshot, which takes their batch', async () => {
    const server = fakeServer();
    const { cycle, stop } = patchingCycle(server);
    try {
      for (let i = 0; i < MAX_PATCH_FAILURES; i++) server.patchAnswers.push(new Error('réponse illisible'));
      for (let i = 0; i < MAX_PATCH_FAILURES; i++) {
        await upsertRecord('chambres_hotel', { id: `c${i}`, numero_chambre: `CH-${i}` }, 'proprietaire');
        await cycle.run();
      }
      expect(sent(server)).toEqual([...Array(MAX_PATCH_FAILURES).fill('maj_patch_wifi'), 'maj_snapshot_wifi']);
      expect(ids(lastPatch(server).tables!.chambres_hotel.upserts)).toEqual(Array.from({ length: MAX_PATCH_FAILURES }, (_, i) => `c${i}`));
      expect(cycle.unpublished).toBe(false);
    } finally {
      stop();
    }
  });

  it('the whole snapshot first when the server is found running or a table was replaced; nothing gathered while it is stopped', async () => {
    const server = fakeServer();
    let running = false;
    const cycle = new PullCycle({ ...storeDeps(server), running: () => running, snapshotText: async () => 'ENTIER', patchParts: (m, d) => buildPatchParts(fallbacks, m, d) });
    const stop = onRecordChange((c) => void cycle.recordChanged(c));
    try {
      await upsertRecord('chambres_hotel', { id: 'c1', numero_chambre: 'CH-1' }, 'proprietaire');
      running = true;
      cycle.snapshotHandedOver();
      expect(cycle.unpublished).toBe(false);
      await upsertRecord('chambres_hotel', { id: 'c2', numero_chambre: 'CH-2' }, 'proprietaire');
      await cycle.run();
      expect([sent(server), ids(lastPatch(server).tables!.chambres_hotel.upserts)]).toEqual([['maj_patch_wifi'], ['c2']]);
      cycle.recordChanged({ table: 'chambres_hotel', put: [], removed: [], reset: true });
      await cycle.run();
      cycle.markUnpublished();
      await cycle.run();
      expect(sent(server)).toEqual(['maj_patch_wifi', 'maj_snapshot_wifi', 'maj_snapshot_wifi']);
    } finally {
      stop();
    }
  });
});

describe('invitation code check', () => {
  const now = Date.parse('2026-03-01T10:00:00.000Z');
  const base = (code: string, statut = 'active', at = now): Invitation => ({
    ...buildInvitation({ id: 'c1', identifiant: 'awa', nom_complet: 'Awa Diallo', telephone_whatsapp: '' }, 'http://10.0.0.2:47820', at, code),
    statut,
  });
  const list = [base('123456'), base('000042', 'consommee'), base('111111', 'annulee'), base('222222', 'active', now - 900_001)];
  it.each([
    ['12345', "Saisissez le code d'invitation à 6 chiffres."],
    ['999999', "Aucun code d'invitation correspondant trouvé sur cet appareil maître."],
    ['000042', 'Cette invitation a déjà été utilisée.'],
    ['111111', 'Cette invitation a été annulée.'],
    ['222222', 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.'],
  ])('%s is refused', (code, message) => {
    expect(checkInvitationCode(code, list, now)).toEqual({ ok: false, message });
  });
  it('a valid code consumes every invitation with that code', () => {
    const r = checkInvitationCode(' 123456 ', [...list, base('123456')], now + 1000);
    expect(r.ok && r.list.filter((i) => i.code === '123456').map((i) => i.statut)).toEqual(['consommee', 'consommee']);
  });
});

describe('invitation message', () => {
  it('has the 18 lines, the link, the code and the fallback network name', () => {
    const inv = buildInvitation({ id: 'c1', identifiant: 'awa', nom_complet: 'Awa Diallo' }, 'http://10.0.0.2:47820/', Date.parse('2026-03-01T10:00:00Z'), '004211');
    const lines = invitationMessage(inv, { productName: 'ORVELA Norvane', networkName: ' ', ownerName: 'Jean Kouassi' }).split('\n');
    expect(lines).toHaveLength(18);
    expect(lines[7]).toBe("Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.");
    expect(lines[10]).toBe('http://10.0.0.2:47820/rejoindre-equipe?invite=004211');
    expect(lines[11]).toBe("Code d'invitation : *004211*");
    expect(lines[12]).toMatch(/^Valable jusqu'à \*\d\d:\d\d\*, soit 15 minutes après sa génération\.$/);
    expect(lines[17]).toBe('Si votre invitation a expiré, demandez-en une nouvelle à Jean Kouassi.');
  });
});

describe('invitation made before sharing started', () => {
  // Made on the owner's own page address, the only one known before the server ran.
  const inv = buildInvitation({ id: 'c1', identifiant: 'awa', nom_complet: 'Awa Diallo' }, 'http://127.0.0.1:47821', Date.parse('2026-03-01T10:00:00Z'), '004211');
  it.each<[string, { actif: boolean; url_base: string }, string | null]>([
    ['sharing off: nothing to share yet', { actif: false, url_base: '' }, null],
    ['sharing starting, no address yet', { actif: true, url_base: '' }, null],
    ['sharing on: the link on the LAN address', { actif: true, url_base: 'http://192.168.1.20:47820' }, 'http://192.168.1.20:47820/rejoindre-equipe?invite=004211'],
  ])('%s', (_name, server, link) => {
    const shared = shareableInvitation(inv, server);
    expect(shared?.lien_local ?? null).toBe(link);
    if (!shared) return;
    const text = invitationMessage(shared, { productName: 'ORVELA Norvane', networkName: 'HOTEL', ownerName: 'Jean' });
    expect([text.includes(link!), text.includes('127.0.0.1')]).toEqual([true, false]);
  });
});
