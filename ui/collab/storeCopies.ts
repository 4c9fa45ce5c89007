// Stores the copies a pull brings back: accounts changed on the server (a collaborator's
// first-access credentials) and the invitation list with the statuses the server set.
import { TABLE_COMPTES, withTx, type StoredAccount } from '../store/db';
import { invitationListOf, storeInvitations } from '../access/invitations';

/**
 * Each account over the local row with the same `id`. Who is active and with which role is the
 * owner's decision on this device: a server copy made before the owner's last change must not
 * undo it, so those two fields stay as stored locally.
 */
export function storeAccountCopies(list: readonly unknown[]): Promise<void> {
  const rows = list.filter((a): a is StoredAccount => !!a && typeof a === 'object' && typeof (a as StoredAccount).id === 'string');
  if (rows.length === 0) return Promise.resolve();
  return withTx([TABLE_COMPTES], 'readwrite', async (tx) => {
    const store = tx.objectStore(TABLE_COMPTES);
    for (const row of rows) {
      const local = (await store.get(row.id)) as StoredAccount | undefined;
      const next = local ? { ...local, ...row, actif: local.actif, role: local.role } : row;
      await store.put(next);
    }
  });
}

export async function storeInvitationCopies(list: readonly unknown[]): Promise<void> {
  await storeInvitations(invitationListOf(list));
}
