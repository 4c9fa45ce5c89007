import { beforeEach, expect, test } from 'vitest';
import { freshDatabase } from '../store/testing';
import { openDb, TABLE_COMPTES } from '../store/db';
import { storeAccountCopies } from './storeCopies';
import { buildSnapshot } from './snapshot';
import { upsertRecord } from '../store/records';
import { defaultStructure } from '../domain/identity';

beforeEach(freshDatabase);

test("a pulled account copy brings the collaborator's credentials; the owner's revocation and role stay", async () => {
  const db = await openDb();
  const stored = { id: 'c1', identifiant: 'awa', role: 'lecteur', actif: false, pin_hash_hex: 'ancien', premier_acces: true };
  await db.put(TABLE_COMPTES, stored);
  await storeAccountCopies([
    { id: 'c1', identifiant: 'awa', role: 'gestionnaire', actif: true, pin_hash_hex: 'nouveau', premier_acces: false },
    { id: 'c2', identifiant: 'zoe', role: 'operateur', actif: true },
    'pas un compte',
  ]);
  const c1 = await db.get(TABLE_COMPTES, 'c1');
  expect([c1?.actif, c1?.role, (c1 as { pin_hash_hex?: string }).pin_hash_hex, (c1 as { premier_acces?: boolean }).premier_acces]).toEqual([
    false,
    'lecteur',
    'nouveau',
    false,
  ]);
  expect((await db.get(TABLE_COMPTES, 'c2'))?.identifiant).toBe('zoe');
});

test('the snapshot leaves training records on the device and completes invitation expiry instants', async () => {
  await upsertRecord('sejours_passages', { id: 's1', client_nom: 'Réel' }, 'proprietaire');
  await upsertRecord('sejours_passages', { id: 's2', client_nom: 'Formation' }, 'proprietaire', true);
  const snap = await buildSnapshot({
    invitations: [{ code: '000001', expire_le: '2026-01-01T00:15:00.000Z' } as never],
    structure: { ...defaultStructure(), nomOrganisme: 'En mémoire' },
  });
  expect(snap.tables.sejours_passages.map((r) => r.id)).toEqual(['s1']);
  expect(Object.keys(snap.tables).sort()).toEqual(['caisse_reception', 'chambres_hotel', 'menage_chambres', 'reservations_hotel', 'sejours_passages']);
  expect(snap.invitations[0].expire_le_ms).toBe(Date.parse('2026-01-01T00:15:00.000Z'));
  expect([snap.structure.nomOrganisme, snap.app_nom, snap.app_version, snap.identifiant_paquet]).toEqual([
    'En mémoire',
    'ORVELA Norvane',
    '1.0.1',
    'com.orvela.norvane',
  ]);
});
