// Stores the copies a pull brings back: accounts changed on the server (a collaborator's
// first-access credentials) and the invitation list with the statuses the server set. Both are
// merged into the owner's lists, never stored over them: the server's copy is the snapshot as
// last published, and the owner may have changed things since.
import { TABLE_COMPTES, TABLE_META, withTx, type StoredAccount } from '../store/db';
import { INVITATIONS_KEY, invitationListOf, mergeInvitationCopies } from '../access/invitations';

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const lowered = (v: unknown): string => (typeof v === 'string' ? v.trim().toLowerCase() : '');

/**
 * Each account over the local row with the same `id`, or else the same `identifiant` (the
 * server finds accounts by either). Who is active and with which role is the owner's decision on
 * this device: a server copy made before the owner's last change must not undo it, so those two
 * fields stay as stored locally, and so does the local row's id.
 */
export function storeAccountCopies(list: readonly unknown[]): Promise<void> {
  const rows = list.filter((a): a is Partial<StoredAccount> & Record<string, unknown> => isObject(a) && (typeof a.id === 'string' || typeof a.identifiant === 'string'));
  if (rows.length === 0) return Promise.resolve();
  return withTx([TABLE_COMPTES], 'readwrite', async (tx) => {
    const store = tx.objectStore(TABLE_COMPTES);
    const all = (await store.getAll()) as StoredAccount[];
    const byId = new Map(all.map((a) => [a.id, a]));
    const byName = new Map(all.filter((a) => lowered(a.identifiant)).map((a) => [lowered(a.identifiant), a]));
    for (const row of rows) {
      const local = (typeof row.id === 'string' ? byId.get(row.id) : undefined) ?? byName.get(lowered(row.identifiant));
      if (!local && typeof row.id !== 'string') continue;
      const next = (local ? { ...local, ...row, id: local.id, actif: local.actif, role: local.role } : row) as StoredAccount;
      await store.put(next);
      byId.set(next.id, next);
      if (lowered(next.identifiant)) byName.set(lowered(next.identifiant), next);
    }
  });
}

/** The server's invitation list merged into the stored one, read and written in one transaction. */
export function storeInvitationCopies(list: readonly unknown[]): Promise<void> {
  return withTx([TABLE_META], 'readwrite', async (tx) => {
    const store = tx.objectStore(TABLE_META);
    const local = invitationListOf((await store.get(INVITATIONS_KEY))?.valeur);
    await store.put({ cle: INVITATIONS_KEY, valeur: mergeInvitationCopies(local, invitationListOf(list)) });
  });
}
