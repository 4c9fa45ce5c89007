import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../domain/types';
import { readRecord, readTable, upsertRecord } from '../store/records';
import { setRemoteBackend, type RemoteBackend } from '../store/source';
import { freshDatabase } from '../store/testing';
import { closeCashDay, MSG_CLOSE_ON_PRINCIPAL, readCloses } from './cashClose';
import { dayOf } from './days';
import { departStay, markRoomFree } from './guestFlow';

const env = (id: string, v: number, fields: Record<string, unknown>): ModuleRecord => ({
  id,
  op_uuid: `op-${id}-${v}`,
  version_enregistrement: v,
  cree_le: '2026-12-01T10:00:00.000Z',
  modifie_le: '2026-12-01T10:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  ...fields,
});

beforeEach(freshDatabase);
afterEach(() => setRemoteBackend(null));

/** A phone whose server keeps the hotel's rows and checks the base version as the real one does. */
function phoneServer(rows: Record<string, ModuleRecord[]>, closes: unknown[] = []) {
  const sent: { table: string; id: string; statut: unknown; base: number | null }[] = [];
  const backend: RemoteBackend = {
    tables: () => rows,
    save: async (table, record, base) => {
      const list = rows[table] ?? [];
      const at = list.findIndex((r) => r.id === record.id);
      const stored = list[at];
      if (stored && base !== null && base < stored.version_enregistrement) return { ok: false, message: 'Conflit de version.' };
      const next = { ...stored, ...record, version_enregistrement: (stored?.version_enregistrement ?? 0) + 1 } as ModuleRecord;
      rows[table] = at >= 0 ? list.map((r, i) => (i === at ? next : r)) : [...list, next];
      sent.push({ table, id: String(record.id), statut: record.statut, base });
      return { ok: true, record: next };
    },
    remove: async () => ({ ok: true }),
    published: (m) => (m === 'clotures_caisse' ? closes : undefined),
  };
  setRemoteBackend(backend);
  return sent;
}

describe('the guest-flow actions go through the record source', () => {
  test('on a phone, "Départ" and "Marquer la chambre libre" reach the server, based on the versions read, and nothing lands in the phone\'s own store', async () => {
    const stay = env('s1', 2, { numero_chambre: '101', statut: 'En cours' });
    const sent = phoneServer({ sejours_passages: [stay], chambres_hotel: [env('c1', 5, { numero_chambre: '101', statut: 'Occupée' })] });
    const out = await departStay(stay, 'awa', false);
    expect(out.stay.record.statut).toBe('Clôturé');
    expect(out.room?.record.statut).toBe('À nettoyer');
    await markRoomFree('101', 'awa', false);
    expect(sent).toEqual([
      { table: 'sejours_passages', id: 's1', statut: 'Clôturé', base: 2 },
      { table: 'chambres_hotel', id: 'c1', statut: 'À nettoyer', base: 5 },
      { table: 'chambres_hotel', id: 'c1', statut: 'Libre & prête', base: 6 },
    ]);
    expect(await readTable('sejours_passages')).toEqual([]);
    expect(await readTable('chambres_hotel')).toEqual([]);
  });

  test('a stay changed since the sheet showed it is not closed over the change', async () => {
    await upsertRecord('sejours_passages', { id: 's1', numero_chambre: '101', statut: 'En cours' }, 'proprietaire');
    const shown = (await readRecord('sejours_passages', 's1'))!;
    await upsertRecord('sejours_passages', { id: 's1', client_nom: 'Changé ailleurs' }, 'awa');
    await expect(departStay(shown, 'proprietaire', false)).rejects.toThrow(/modifiée sur un autre appareil/);
    expect((await readRecord('sejours_passages', 's1'))?.statut).toBe('En cours');
  });

  test('on a phone the closed days are those the principal device published, and a close is confirmed only there', async () => {
    const close = { jour: '28/11/2026', le: 'x', par: 'gerant' };
    phoneServer({ caisse_reception: [] }, [close]);
    expect(await readCloses()).toEqual([close]);
    await expect(closeCashDay(dayOf('28/11/2026')!, 1000, 'awa')).rejects.toThrow(MSG_CLOSE_ON_PRINCIPAL);
  });
});
