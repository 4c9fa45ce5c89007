// Export and import of sync packages against the local store.
import { isModuleTable } from '../domain/catalogue';
import type { ModuleRecord, Tombstone } from '../domain/types';
import { deviceShortId } from '../platform/deviceId';
import { saveFile, type FileSaveResult } from '../platform/fileSaver';
import { mergePackageTables, mergeStoredCloses, readModuleTables, readOne, readStoredCloses } from '../store/source';
import { moduleTable, openDb, TABLE_JOURNAL } from '../store/db';
import { readMeta, writeMeta } from '../store/keyed';
import { readTombstones } from '../store/tombstones';
import { compareTables, type CompareContext } from './compare';
import type { Conflict } from './conflicts';
import { buildPackage, exportMessage, importMessage, packageText, PACKAGE_INVALID, readPackage, syncFileName, type ReceivedPackage } from './syncPackage';
import { utf8Base64 } from './textOut';

export type Saver = (nomFichier: string, typeMime: string, contenuBase64: string, ouvrirApres?: boolean) => Promise<FileSaveResult>;

/** Meta entry: device id → `genere_le` of the last package imported from that device. */
export const RECEIVED_KEY = 'paquets_recus';

async function readReceived(): Promise<Record<string, string>> {
  const v = await readMeta(RECEIVED_KEY);
  const out: Record<string, string> = {};
  if (v && typeof v === 'object' && !Array.isArray(v)) for (const [k, at] of Object.entries(v)) if (typeof at === 'string') out[k] = at;
  return out;
}

/** The package's instant is kept for its sender, never moving back (an older file imported again). */
async function noteReceived(pkg: ReceivedPackage, me: string): Promise<void> {
  const at = Date.parse(pkg.genereLe);
  if (!pkg.appareil || pkg.appareil === me || !Number.isFinite(at)) return;
  const known = await readReceived();
  const before = Date.parse(known[pkg.appareil] ?? '');
  if (Number.isFinite(before) && before >= at) return;
  await writeMeta(RECEIVED_KEY, { ...known, [pkg.appareil]: pkg.genereLe });
}

/** Builds the package of this device and hands it to the file saver; returns the message to show. */
export async function exportSyncPackage(save: Saver = saveFile, now = new Date()): Promise<string> {
  const [tables, tombstones, recus, closes] = await Promise.all([readModuleTables(), readTombstones(), readReceived(), readStoredCloses()]);
  const pkg = buildPackage((t) => tables.get(t) ?? [], tombstones, deviceShortId(), now, recus, closes);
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
 * The records written on this device after `since` ("table:id"): every write here journals its
 * record, while rows received in a package do not, so a copy received from the sender itself
 * never counts as a change the sender has not seen.
 */
async function writtenHereSince(since: string): Promise<Set<string>> {
  const db = await openDb();
  const entries = await db.getAllFromIndex(TABLE_JOURNAL, 'horodatage', IDBKeyRange.lowerBound(since, true));
  return new Set(entries.map((e) => String(e.cible)));
}

/** What this device changed after the sender last heard from it (its `recus` for this device). */
interface Unseen {
  /** Written here since then: the only records worth reading. */
  written: ReadonlySet<string>;
  /** The local record was changed here since then. */
  changed(table: string, r: Readonly<Record<string, unknown>>): boolean;
}

/** Null when the package does not say when its sender last heard from this device. */
async function unseenChanges(pkg: ReceivedPackage, me: string): Promise<Unseen | null> {
  const heard = Date.parse(pkg.recus?.[me] ?? '');
  if (!Number.isFinite(heard)) return null;
  const written = await writtenHereSince(new Date(heard).toISOString());
  return {
    written,
    changed: (table, r) => Date.parse(String(r.modifie_le ?? '')) > heard && written.has(`${table}:${String(r.id)}`),
  };
}

/**
 * Received tombstones for records changed here since the sender last heard from this device
 * delete nothing: each is a conflict (deleted there, changed here) and stays out of the list.
 */
async function holdBackDeletions(tombstones: readonly Tombstone[], unseen: Unseen): Promise<{ applied: Tombstone[]; conflicts: Conflict[] }> {
  const applied: Tombstone[] = [];
  const conflicts: Conflict[] = [];
  for (const t of tombstones) {
    if (t && typeof t.table === 'string' && isModuleTable(t.table) && typeof t.id === 'string') {
      const table = moduleTable(t.table);
      const row = unseen.written.has(`${table}:${t.id}`) ? await readOne(table, t.id) : undefined;
      if (row && unseen.changed(table, row)) {
        conflicts.push({ table, id: t.id, local: row, distant: null, source: 'paquet' });
        continue;
      }
    }
    applied.push(t);
  }
  return { applied, conflicts };
}

/**
 * Applies a received package: its tombstones, then the records this device lacks or holds in an
 * older version, all in one transaction. A file that is not a package writes nothing. A copy of a
 * record deleted here is not brought back, and a record both devices changed since they last
 * exchanged (as the package's `recus` tells) is a conflict, not a replacement.
 */
export async function importSyncPackage(text: string, user: string): Promise<ImportOutcome> {
  const pkg = await readPackage(text);
  if (!pkg) return { ok: false, message: PACKAGE_INVALID, conflicts: [] };
  try {
    const me = deviceShortId();
    const [deletedHere, unseen] = await Promise.all([readTombstones(), unseenChanges(pkg, me)]);
    const graves = new Map(deletedHere.map((t): [string, Tombstone] => [`${t.table}|${t.id}`, t]));
    const held = unseen ? await holdBackDeletions(pkg.tombstones, unseen) : { applied: pkg.tombstones, conflicts: [] };
    const counts = await mergePackageTables(pkg.tables, held.applied, user || 'proprietaire', (table, local, incoming) => {
      const ctx: CompareContext = {
        tombstoneOf: (id) => graves.get(`${table}|${id}`),
        changedUnseen: unseen ? (r: ModuleRecord) => unseen.changed(table, r) : undefined,
      };
      return compareTables(local, incoming, table, ctx);
    });
    // The sender's closed days this device lacks (or holds an older close of); a day reopened
    // here since is not closed again by an older copy.
    await mergeStoredCloses(pkg.closes);
    // Written apart: should it fail, the next package from that device is only compared as before.
    await noteReceived(pkg, me).catch(() => undefined);
    const conflicts = [...counts.conflits, ...held.conflicts];
    const summary = { ajoutes: counts.ajoutes, misAJour: counts.misAJour, supprimes: counts.supprimes, conflits: conflicts.length };
    return { ok: true, message: importMessage(summary), conflicts };
  } catch {
    return { ok: false, message: PACKAGE_INVALID, conflicts: [] };
  }
}
