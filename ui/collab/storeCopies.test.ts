import { beforeEach, expect, test } from 'vitest';
import { freshDatabase } from '../store/testing';
import { openDb, TABLE_COMPTES } from '../store/db';
import { storeAccountCopies, storeInvitationCopies } from './storeCopies';
import { buildSnapshot } from './snapshot';
import { upsertRecord } from '../store/records';
import { writeMeta } from '../store/keyed';
import { defaultStructure } from '../domain/identity';
import { addInvitation, buildInvitation, mergeInvitationCopies, readInvitations, storeInvitations, type Invitation } from '../access/invitations';
import { pullAndApply } from './pull';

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

test('an account copy under another id lands on the local account with the same identifiant, which keeps its id', async () => {
  const db = await openDb();
  await db.put(TABLE_COMPTES, { id: 'local-1', identifiant: 'awa', role: 'operateur', actif: true, premier_acces: true } as never);
  await storeAccountCopies([{ id: 'serveur-9', identifiant: 'AWA', role: 'gestionnaire', actif: true, premier_acces: false }, { identifiant: 'inconnu' }]);
  const all = await db.getAll(TABLE_COMPTES);
  expect(all.map((a) => [a.id, a.role, (a as { premier_acces?: boolean }).premier_acces])).toEqual([['local-1', 'operateur', false]]);
});

const NOW = Date.parse('2026-03-01T10:00:00.000Z');
const invitation = (code: string, statut = 'active', extra: Partial<Invitation> = {}): Invitation => ({
  ...buildInvitation({ id: `c-${code}`, identifiant: `u${code}`, nom_complet: 'Awa Diallo' }, 'http://10.0.0.2:47820', NOW, code),
  statut,
  ...extra,
});

test('an invitation created after a phone joined survives the pull that brings the used code back', async () => {
  const joined = invitation('111111', 'active', { lien_local: 'http://proprietaire/rejoindre' });
  await storeInvitations([joined]);
  // The phone uses the code; the owner creates another one before the next pull.
  await addInvitation(invitation('222222'));
  const serverCopy = [{ ...joined, statut: 'consommee', lien_local: 'http://ancien', nom_complet: 'Copie du serveur' }];
  const calls: unknown[] = [];
  const r = await pullAndApply(
    {
      invoke: async (_cmd, args) => {
        calls.push(args);
        return JSON.stringify(calls.length === 1 ? { mutations: [], comptes_maj: null, invitations_maj: serverCopy, maj_sequence: 5 } : { mutations: [] });
      },
      apply: async () => 'ignore',
      storeAccounts: storeAccountCopies,
      storeInvitations: storeInvitationCopies,
    },
    { confirmes: [] },
  );
  expect(r.invitationsChanged).toBe(true);
  expect(calls[1]).toEqual({ confirmes: [], maj_confirmee: 5 });
  expect((await readInvitations()).map((i) => [i.code, i.statut, i.lien_local, i.nom_complet])).toEqual([
    ['222222', 'active', invitation('222222').lien_local, 'Awa Diallo'],
    ['111111', 'consommee', 'http://proprietaire/rejoindre', 'Awa Diallo'],
  ]);
});

test.each([
  ['active', 'reservee', 'reservee'],
  ['reservee', 'consommee', 'consommee'],
  ['active', 'expiree', 'expiree'],
  ['consommee', 'reservee', 'consommee'],
  ['annulee', 'active', 'annulee'],
])('status here %s, on the server %s: %s', (mine, theirs, expected) => {
  const merged = mergeInvitationCopies([invitation('333333', mine)], [invitation('333333', theirs)]);
  expect(merged.map((i) => i.statut)).toEqual([expected]);
});

test('codes only the server holds come after the owner\'s, within the 30 kept', () => {
  const mine = Array.from({ length: 29 }, (_, i) => invitation(String(400000 + i)));
  const merged = mergeInvitationCopies(mine, [invitation('999998', 'consommee'), invitation('999999'), mine[0]]);
  expect(merged).toHaveLength(30);
  expect(merged.slice(-2).map((i) => [i.code, i.statut])).toEqual([
    ['400028', 'active'],
    ['999998', 'consommee'],
  ]);
});

test('the snapshot leaves training records on the device, completes invitation expiry instants and carries the closed cash days', async () => {
  expect((await buildSnapshot({ invitations: [], structure: defaultStructure() })).clotures_caisse).toEqual([]);
  await writeMeta('clotures_caisse', [{ jour: '2026-01-01', par: 'proprietaire' }]);
  await writeMeta('clotures_caisse_formation', [{ jour: '2026-01-02', par: 'stagiaire' }]);
  await upsertRecord('sejours_passages', { id: 's1', client_nom: 'Réel' }, 'proprietaire');
  await upsertRecord('sejours_passages', { id: 's2', client_nom: 'Formation' }, 'proprietaire', true);
  const snap = await buildSnapshot({
    invitations: [{ code: '000001', expire_le: '2026-01-01T00:15:00.000Z' } as never],
    structure: { ...defaultStructure(), nomOrganisme: 'En mémoire' },
  });
  expect(snap.tables.sejours_passages.map((r) => r.id)).toEqual(['s1']);
  expect(Object.keys(snap.tables).sort()).toEqual(['caisse_reception', 'chambres_hotel', 'menage_chambres', 'reservations_hotel', 'sejours_passages']);
  expect(snap.invitations[0].expire_le_ms).toBe(Date.parse('2026-01-01T00:15:00.000Z'));
  expect(snap.clotures_caisse).toEqual([{ jour: '2026-01-01', par: 'proprietaire' }]);
  expect([snap.structure.nomOrganisme, snap.app_nom, snap.app_version, snap.identifiant_paquet]).toEqual([
    'En mémoire',
    'ORVELA Norvane',
    '1.0.1',
    'com.orvela.norvane',
  ]);
});
