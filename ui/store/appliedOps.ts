// The operations received from other devices (phones) that this device has applied, under the
// meta key "ops_appliquees": remembered in the same transaction as their write, so a change
// delivered again (after a reload, a crash, a restart of the program) is never applied twice.
import { TABLE_META, type Tx } from './db';

export const APPLIED_OPS_KEY = 'ops_appliquees';
/** Newest kept; the server forgets a confirmed change long before this many more arrive. */
export const APPLIED_OPS_LIMIT = 5000;

export async function readAppliedOpsTx(tx: Tx<'readwrite' | 'readonly'>): Promise<string[]> {
  const row = await tx.objectStore(TABLE_META).get(APPLIED_OPS_KEY);
  return Array.isArray(row?.valeur) ? row.valeur.filter((v): v is string => typeof v === 'string') : [];
}

export async function rememberAppliedTx(tx: Tx, list: readonly string[], opUuid: string): Promise<void> {
  const next = [...list.filter((o) => o !== opUuid), opUuid];
  await tx.objectStore(TABLE_META).put({ cle: APPLIED_OPS_KEY, valeur: next.length > APPLIED_OPS_LIMIT ? next.slice(-APPLIED_OPS_LIMIT) : next });
}
