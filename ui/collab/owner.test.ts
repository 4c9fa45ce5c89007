import { describe, expect, it } from 'vitest';
import { pullAndApply, type PullDeps } from './pull';
import { checkInvitationCode, invitationMessage } from './invitationText';
import { buildInvitation, type Invitation } from '../access/invitations';

function fakeDeps(pullText: string, failOn?: string) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const writes: string[] = [];
  const deps: PullDeps = {
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      return pullText;
    },
    upsert: async (table, record, user) => {
      if (record.id === failOn) throw new Error('disque plein');
      writes.push(`upsert ${table} ${record.id} ${record.op_uuid} ${user}`);
    },
    remove: async (table, id, user) => {
      writes.push(`delete ${table} ${id} ${user}`);
    },
    storeAccounts: async (list) => {
      writes.push(`comptes ${list.length}`);
    },
    storeInvitations: async (list) => {
      writes.push(`invitations ${list.length}`);
    },
  };
  return { deps, calls, writes };
}

const PULL = JSON.stringify({
  mutations: [
    { op_uuid: 'op-1', type: 'upsert', table: 'sejours_passages', record: { id: 's1', op_uuid: 'op-1' }, utilisateur: 'awa' },
    { op_uuid: 'op-2', type: 'delete', table: 'chambres_hotel', id: 'c9', utilisateur: '' },
    { op_uuid: 'op-3', type: 'autre', table: 'chambres_hotel' },
  ],
  comptes_maj: [{ id: 'c-awa' }],
  invitations_maj: [],
  maj_sequence: 4,
  sessions: [{ token: 't' }],
  revision: 9,
});

describe('pull cycle', () => {
  it('writes each entry under its author, stores the copies, and confirms all of it with the next pull', async () => {
    const { deps, calls, writes } = fakeDeps(PULL);
    const r = await pullAndApply(deps, { confirmes: ['op-0'], majConfirmee: 2 });
    expect(calls).toEqual([['tirer_mutations_wifi', { confirmes: ['op-0'], maj_confirmee: 2 }]]);
    expect(writes).toEqual([
      'upsert sejours_passages s1 op-1 awa',
      'delete chambres_hotel c9 collab_wifi',
      'comptes 1',
      'invitations 0',
    ]);
    expect(r.written).toBe(2);
    expect(r.next).toEqual({ confirmes: ['op-1', 'op-2', 'op-3'], majConfirmee: 4 });
    expect([r.accountsChanged, r.invitationsChanged]).toEqual([true, true]);
  });

  it('a failed write confirms nothing of this pull', async () => {
    const { deps } = fakeDeps(PULL, 's1');
    await expect(pullAndApply(deps, { confirmes: [] })).rejects.toThrow('disque plein');
  });

  it('null copies leave accounts and invitations alone', async () => {
    const { deps, writes } = fakeDeps(JSON.stringify({ mutations: [], comptes_maj: null, invitations_maj: null }));
    const r = await pullAndApply(deps, { confirmes: [] });
    expect(writes).toEqual([]);
    expect(r.next).toEqual({ confirmes: [], majConfirmee: undefined });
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
