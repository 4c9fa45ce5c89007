// The sync package file: a readable JSON copy of the module records (training records never
// leave the device) and of the tombstone list, for two devices that share no network. A package
// also says, per device, when the last package this device imported from it was made (`recus`):
// the receiver learns what of its own changes the sender had not seen yet. It carries the closed
// cash days too (`clotures_caisse`, absent from older files, which read as carrying none).
import { MODULES } from '../domain/catalogue';
import type { ModuleRecord, Tombstone } from '../domain/types';
import { CLOSES_KEY, closesOf, type StoredClose } from '../store/source';
import { readJsonObject } from './backupText';
import { indentedRows } from './textOut';

/** The package's tables are read one by one (see readJsonObject). */
const TABLES_MEMBER: ReadonlySet<string> = new Set(['tables']);

export const PACKAGE_INVALID = 'Fichier de synchronisation invalide.';

export interface SyncPackage {
  version_format: number;
  appareil_emetteur: string;
  genere_le: string;
  tables: Record<string, ModuleRecord[]>;
  tombstones: Tombstone[];
  /** Device id → `genere_le` of the last package imported from it (absent from older files). */
  recus?: Record<string, string>;
  /** The closed cash days of the hotel's books (absent from older files). */
  clotures_caisse?: StoredClose[];
}

export function syncFileName(ms: number): string {
  return `sync-nrv-${ms}.json`;
}

/** The package of these tables (catalogue order, training rows left out) and tombstones. */
export function buildPackage(
  rowsOf: (table: string) => readonly ModuleRecord[],
  tombstones: readonly Tombstone[],
  appareil: string,
  now: Date,
  recus?: Readonly<Record<string, string>>,
  closes?: readonly StoredClose[],
): SyncPackage {
  const tables: Record<string, ModuleRecord[]> = {};
  for (const m of MODULES) tables[m.table] = rowsOf(m.table).filter((r) => r.est_formation !== true);
  const pkg: SyncPackage = { version_format: 1, appareil_emetteur: appareil, genere_le: now.toISOString(), tables, tombstones: [...tombstones] };
  if (recus) pkg.recus = { ...recus };
  if (closes) pkg.clotures_caisse = [...closes];
  return pkg;
}

/** `JSON.stringify(pkg, null, 2)`, built table by table so a large package does not freeze the page. */
export async function packageText(pkg: SyncPackage): Promise<string> {
  const head = [
    `  "version_format": ${JSON.stringify(pkg.version_format)}`,
    `  "appareil_emetteur": ${JSON.stringify(pkg.appareil_emetteur)}`,
    `  "genere_le": ${JSON.stringify(pkg.genere_le)}`,
  ];
  const names = Object.keys(pkg.tables);
  const tables: string[] = [];
  for (const name of names) tables.push(`    ${JSON.stringify(name)}: ${await indentedRows(pkg.tables[name], 2)}`);
  const tablesText = names.length ? `{\n${tables.join(',\n')}\n  }` : '{}';
  const tombstones = await indentedRows(pkg.tombstones, 1);
  const recus = pkg.recus ? `,\n  "recus": ${JSON.stringify(pkg.recus, null, 2).replace(/\n/g, '\n  ')}` : '';
  const closes = pkg.clotures_caisse ? `,\n  ${JSON.stringify(CLOSES_KEY)}: ${await indentedRows(pkg.clotures_caisse, 1)}` : '';
  return `{\n${head.join(',\n')},\n  "tables": ${tablesText},\n  "tombstones": ${tombstones}${recus}${closes}\n}`;
}

export interface ReceivedPackage {
  /** The module tables the package holds an array for, catalogue order. */
  tables: Map<string, ModuleRecord[]>;
  tombstones: Tombstone[];
  /** The sender's device id; '' when the file does not say. */
  appareil: string;
  /** When the sender made it (its own clock); '' when the file does not say. */
  genereLe: string;
  /** The sender's `recus`; null for a file without one (made before it was kept). */
  recus: Record<string, string> | null;
  /** The sender's closed cash days; empty for a file without them. */
  closes: StoredClose[];
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function isRecord(v: unknown): v is ModuleRecord {
  return isObject(v) && typeof v.id === 'string' && v.id !== '';
}

/**
 * Reads a package's text; null when it is not a package (not JSON, no `tables` object, a table
 * row without an id, `tombstones` not a list). Checked whole before anything is written.
 */
export async function readPackage(text: string): Promise<ReceivedPackage | null> {
  let parsed: unknown;
  try {
    parsed = await readJsonObject(text, TABLES_MEMBER);
  } catch {
    return null;
  }
  if (!isObject(parsed) || !isObject(parsed.tables)) return null;
  const tombstones = parsed.tombstones ?? [];
  if (!Array.isArray(tombstones)) return null;
  const tables = new Map<string, ModuleRecord[]>();
  for (const m of MODULES) {
    const rows = parsed.tables[m.table];
    if (!Array.isArray(rows)) continue;
    if (!rows.every(isRecord)) return null;
    tables.set(m.table, rows);
  }
  return {
    tables,
    tombstones: tombstones as Tombstone[],
    appareil: typeof parsed.appareil_emetteur === 'string' ? parsed.appareil_emetteur : '',
    genereLe: typeof parsed.genere_le === 'string' ? parsed.genere_le : '',
    recus: receivedOf(parsed.recus),
    closes: closesOf(parsed[CLOSES_KEY]),
  };
}

/** `recus` as sent: only device ids with a readable instant; anything else reads as absent. */
function receivedOf(v: unknown): Record<string, string> | null {
  if (!isObject(v)) return null;
  const out: Record<string, string> = {};
  for (const [device, at] of Object.entries(v)) if (typeof at === 'string' && Number.isFinite(Date.parse(at))) out[device] = at;
  return out;
}

export interface ImportCounts {
  ajoutes: number;
  misAJour: number;
  supprimes: number;
  conflits: number;
}

export function importMessage(c: ImportCounts): string {
  return `Synchronisation : ${c.ajoutes} ajouté(s), ${c.misAJour} mis à jour, ${c.supprimes} supprimé(s), ${c.conflits} conflit(s) à arbitrer.`;
}

export function exportMessage(tombstones: number, saved: { ok: boolean; message: string }): string {
  return saved.ok ? `Paquet de synchronisation exporté (incluant ${tombstones} suppression(s)). ${saved.message}` : saved.message;
}
