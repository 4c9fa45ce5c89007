import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import { readTable, upsertRecord } from '../store/records';
import { freshDatabase, rawJournal } from '../store/testing';
import { setRemoteBackend, type RemoteBackend } from '../store/source';
import { loadModuleData, removeRecords, saveRecord } from './dataSource';

const ROOMS = 'chambres_hotel';
const rooms = MODULES.find((m) => m.table === ROOMS)!;
const shared: ModuleRecord = {
  id: 'real-1',
  op_uuid: 'op-real-1',
  version_enregistrement: 1,
  cree_le: '2026-12-01T10:00:00.000Z',
  modifie_le: '2026-12-01T10:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  numero_chambre: 'CH-101',
};

// A collaborator device: the server's snapshot tables and a backend that records what it is given.
type Sent = { type: 'upsert' | 'delete'; table: string; record?: Record<string, unknown>; id?: string; base?: number | null };
let send: ReturnType<typeof vi.fn<(s: Sent) => void>>;
beforeEach(async () => {
  await freshDatabase();
  send = vi.fn<(s: Sent) => void>();
  const backend: RemoteBackend = {
    tables: () => ({ [ROOMS]: [shared] }),
    save: async (table, record, base) => {
      send({ type: 'upsert', table, record: { ...record }, base });
      return { ok: true, record: { ...shared, ...record } as ModuleRecord };
    },
    remove: async (table, ids) => {
      for (const id of ids) send({ type: 'delete', table, id });
      return { ok: true };
    },
  };
  setRemoteBackend(backend);
});
afterEach(() => setRemoteBackend(null));

describe('training on a collaborator device stays in its own store', () => {
  test('a training create and update are written locally, flagged, unjournaled, never sent', async () => {
    const created = await saveRecord(ROOMS, { numero_chambre: 'CH-F1' }, 'olivier', true);
    expect(created.ok).toBe(true);
    const id = created.ok ? created.record.id : '';
    expect((await saveRecord(ROOMS, { id, numero_chambre: 'CH-F2' }, 'olivier', true)).ok).toBe(true);
    expect(send).not.toHaveBeenCalled();
    expect((await readTable(ROOMS)).map((r) => [r.id, r.numero_chambre, r.est_formation, r.version_enregistrement])).toEqual([[id, 'CH-F2', true, 2]]);
    expect(await rawJournal()).toEqual([]);
  });

  test('a training deletion is local and never sent', async () => {
    const saved = await upsertRecord(ROOMS, { id: 'f1', numero_chambre: 'CH-F1' }, 'olivier', true);
    expect((await removeRecords(ROOMS, [saved.id], 'olivier', true)).ok).toBe(true);
    expect(send).not.toHaveBeenCalled();
    expect(await readTable(ROOMS)).toEqual([]);
  });

  test.each([
    ['training: only the local training rows', true, ['f1']],
    ['operational: only the shared rows', false, ['real-1']],
  ])('the list in %s', async (_name, training, expected) => {
    await upsertRecord(ROOMS, { id: 'f1', numero_chambre: 'CH-F1' }, 'olivier', true);
    const data = await loadModuleData(rooms, training);
    expect(data.records.map((r) => r.id)).toEqual(expected);
    // References generated in training still avoid the hotel's own.
    if (training) expect(data.allRows[ROOMS].map((r) => r.id).sort()).toEqual(['f1', 'real-1']);
  });

  test('real writes still go to the principal device, none locally', async () => {
    expect((await saveRecord(ROOMS, { numero_chambre: 'CH-102' }, 'olivier', false)).ok).toBe(true);
    expect((await saveRecord(ROOMS, { id: 'real-1', numero_chambre: 'CH-101B' }, 'olivier', false, 1)).ok).toBe(true);
    expect((await removeRecords(ROOMS, ['real-1'], 'olivier')).ok).toBe(true);
    // A new record goes without a base, an edit with the version it started from.
    expect(send.mock.calls.map(([i]) => [i.type, i.table, i.record?.numero_chambre ?? i.id, i.base])).toEqual([
      ['upsert', ROOMS, 'CH-102', null],
      ['upsert', ROOMS, 'CH-101B', 1],
      ['delete', ROOMS, 'real-1', undefined],
    ]);
    expect(await readTable(ROOMS)).toEqual([]);
  });
});
