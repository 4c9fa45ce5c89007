// Export and restore of the encrypted backup against the local store.
import { MODULES } from '../domain/catalogue';
import { PACKAGE_ID } from '../domain/product';
import type { Structure } from '../domain/identity';
import { saveFile } from '../platform/fileSaver';
import { CLOSES_KEY, readModuleTables, readStoredCloses, restoreBackupTables, type RestoreResult } from '../store/source';
import { backupFileName, decryptBackup, DIALOG_PASSPHRASE_TOO_SHORT, EXPORT_FAILED, passphraseLongEnough, RESTORE_FAILED, sealBackupText } from './backupFile';
import { compactJson } from './textOut';
import { backupFileBytes, asciiToBase64Sliced, readBackupText } from './backupText';
import type { Saver } from './sync';


/** Everything a backup holds: the identity, every row of the five module tables and the closed cash days. */
export async function buildBackupPayload(structure: Readonly<Structure>, now: Date): Promise<Record<string, unknown>> {
  const [tables, closes] = await Promise.all([readModuleTables(), readStoredCloses()]);
  const payload: Record<string, unknown> = { application: PACKAGE_ID, exporte_le: now.toISOString(), structure };
  for (const m of MODULES) payload[m.table] = tables.get(m.table) ?? [];
  payload[CLOSES_KEY] = closes;
  return payload;
}

export type ExportOutcome = { closed: true; saved: boolean; message: string } | { closed: false; error: string };

/**
 * Encrypts and saves. Until the file saver runs, any failure keeps the dialog open with its
 * message; after it, the dialog closes and the settings screen shows the saver's outcome.
 */
export async function exportBackup(passphrase: string, structure: Readonly<Structure>, save: Saver = saveFile, now = new Date()): Promise<ExportOutcome> {
  if (!passphraseLongEnough(passphrase)) return { closed: false, error: DIALOG_PASSPHRASE_TOO_SHORT };
  let content: string;
  try {
    const sealed = await sealBackupText(await compactJson(await buildBackupPayload(structure, now)), passphrase);
    content = await asciiToBase64Sliced(await backupFileBytes(sealed));
  } catch (e) {
    return { closed: false, error: (e instanceof Error && e.message) || EXPORT_FAILED };
  }
  const saved = await save(backupFileName(now.getTime()), 'application/json', content, false);
  return { closed: true, saved: saved.ok, message: saved.ok ? `Sauvegarde chiffrée AES-256-GCM créée. ${saved.message}` : saved.message };
}

export type RestoreOutcome = { ok: true; result: RestoreResult; message: string } | { ok: false; error: string };

/** Decrypts the file's text and replaces the module tables and identity, all or nothing. */
export async function restoreBackup(text: string, passphrase: string, user: string): Promise<RestoreOutcome> {
  if (!passphraseLongEnough(passphrase)) return { ok: false, error: DIALOG_PASSPHRASE_TOO_SHORT };
  try {
    const payload = await decryptBackup(await readBackupText(text), passphrase);
    if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) throw new Error(RESTORE_FAILED);
    // The tables, the identity and the closed cash days in one transaction (see the store's restore).
    const result = await restoreBackupTables(payload as Record<string, unknown>, user || 'proprietaire');
    return { ok: true, result, message: `Sauvegarde restaurée : ${result.tablesRestaurees} module(s), ${result.lignesRestaurees} fiche(s).` };
  } catch {
    return { ok: false, error: RESTORE_FAILED };
  }
}
