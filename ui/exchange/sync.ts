// Export and import of sync packages against the local store.
import { deviceShortId } from '../shell/deviceId';
import { saveFile, type FileSaveResult } from '../platform/fileSaver';
import { mergeReceived, readModuleTables } from '../store/bulk';
import { readTombstones } from '../store/tombstones';
import { compareTables } from './compare';
import type { Conflict } from './conflicts';
import { buildPackage, exportMessage, importMessage, packageText, PACKAGE_INVALID, readPackage, syncFileName } from './syncPackage';
import { utf8Base64 } from './textOut';

export type Saver = (nomFichier: string, typeMime: string, contenuBase64: string, ouvrirApres?: boolean) => Promise<FileSaveResult>;

/** Builds the package of this device and hands it to the file saver; returns the message to show. */
export async function exportSyncPackage(save: Saver = saveFile, now = new Date()): Promise<string> {
  const [tables, tombstones] = await Promise.all([readModuleTables(), readTombstones()]);
  const pkg = buildPackage((t) => tables.get(t) ?? [], tombstones, deviceShortId(), now);
  const text = await packageText(pkg);
  const saved = await save(syncFileName(now.getTime()), 'application/json', await utf8Base64(text), false);
  return exportMessage(pkg.tombstones.length, saved);
}

export interface ImportOutcome {
  ok: boolean;
  message: string;
  conflicts: Conflict[];
}

/**
 * Applies a received package: its tombstones, then the records this device lacks or holds in an
 * older version, all in one transaction. A file that is not a package writes nothing.
 */
export async function importSyncPackage(text: string, user: string): Promise<ImportOutcome> {
  const pkg = await readPackage(text);
  if (!pkg) return { ok: false, message: PACKAGE_INVALID, conflicts: [] };
  try {
    const counts = await mergeReceived(pkg.tables, pkg.tombstones, user || 'proprietaire', (table, local, incoming) =>
      compareTables(local, incoming, table),
    );
    const summary = { ajoutes: counts.ajoutes, misAJour: counts.misAJour, supprimes: counts.supprimes, conflits: counts.conflits.length };
    return { ok: true, message: importMessage(summary), conflicts: counts.conflits };
  } catch {
    return { ok: false, message: PACKAGE_INVALID, conflicts: [] };
  }
}
