// Importing a CSV file in two steps: read and check it (the preview says how many rows are ready
// and why the others are refused), then, once confirmed, write the ready rows through the record
// source in one transaction — all of them or, by default when any is refused, none.
import { ROOM_FIELD, ROOM_NAMING_TABLES, unknownRoomRefusal } from '../domain/rooms';
import { chambres } from '../domain/modules/chambres';
import type { ModuleDefinition } from '../domain/types';
import { importRows, readRows, type ImportRowRefusal } from '../store/source';
import { decodeCsvBytes } from './csvParse';
import { planCsvImport, type ImportLine, type ImportPlan } from './csvPlan';

export { CSV_READER_REFUSED, CSV_UNREADABLE } from './csv';
const SLICE_MS = 12;
/** Reasons named in a one-line message; the preview lists them all. */
const NAMED_REFUSALS = 3;

const plural = (n: number, one: string, many: string) => `${n} ${n > 1 ? many : one}`;

export const refusalText = (r: ImportRowRefusal): string => `ligne ${r.ligne} : ${r.raison}`;

function refusalList(refused: readonly ImportRowRefusal[]): string {
  const named = refused.slice(0, NAMED_REFUSALS).map(refusalText).join(' ; ');
  return refused.length > NAMED_REFUSALS ? `${named} ; …` : named;
}

/** "12 lignes prêtes, 1 refusée : ligne 7 : …" */
export function previewSummary(ready: number, refused: readonly ImportRowRefusal[]): string {
  const head = `${plural(ready, 'ligne prête', 'lignes prêtes')}, ${plural(refused.length, 'refusée', 'refusées')}`;
  return refused.length > 0 ? `${head} : ${refusalList(refused)}` : `${head}.`;
}

/** "Import CSV terminé : 13 lignes lues, 12 écrites, 1 refusée." and the refusals, if any. */
export function importedMessage(read: number, written: number, refused: readonly ImportRowRefusal[]): string {
  const counts = `${plural(read, 'ligne lue', 'lignes lues')}, ${plural(written, 'écrite', 'écrites')}, ${plural(refused.length, 'refusée', 'refusées')}`;
  return `Import CSV terminé : ${counts}.${refused.length > 0 ? ` ${refusalList(refused)}` : ''}`;
}

/** Nothing written because a row was refused (all or nothing). */
export function cancelledMessage(read: number, refused: readonly ImportRowRefusal[]): string {
  return `Import CSV annulé, aucune ligne écrite : ${plural(read, 'ligne lue', 'lignes lues')}, ${plural(refused.length, 'refusée', 'refusées')} : ${refusalList(refused)}`;
}

/** A file read and checked, waiting for the user's choice. */
export interface PreparedImport {
  plan: ImportPlan;
  /** Rows the write would take. */
  pretes: ImportLine[];
  /** Rows refused by the reading or by the table's checks, in line order. */
  refusees: ImportRowRefusal[];
}

export interface ImportContext {
  def: ModuleDefinition;
  user: string;
  training: boolean;
  /** Every row of the module table: generated references never repeat theirs. */
  existing: readonly Readonly<Record<string, unknown>>[];
  now?: Date;
}

export type Prepared = { ok: true; prepared: PreparedImport } | { ok: false; message: string };

/** Reads the file's bytes, plans its rows and checks them against the table, writing nothing. */
export async function prepareCsvImport(bytes: Uint8Array, c: ImportContext): Promise<Prepared> {
  const { text, encoding } = decodeCsvBytes(bytes);
  const planned = planCsvImport(c.def, text, c.existing, c.now, encoding);
  if (!planned.ok) return planned;
  const { plan } = planned;
  const byRooms = await unknownRooms(plan.pretes, c);
  const unknown = new Set(byRooms.map((r) => r.ligne));
  const named = unknown.size === 0 ? plan.pretes : plan.pretes.filter((r) => !unknown.has(r.ligne));
  const check = await importRows(c.def.table, named, { user: c.user, training: c.training, essai: true });
  if (check.status === 'indisponible') return { ok: false, message: check.message };
  const refusedByTable = new Set(check.refused.map((r) => r.ligne));
  const refusees = [...plan.refusees, ...byRooms, ...check.refused].sort((a, b) => a.ligne - b.ligne);
  return { ok: true, prepared: { plan, pretes: named.filter((r) => !refusedByTable.has(r.ligne)), refusees } };
}

/** Stays and reservations naming a room "Chambres et tarifs" does not have, refused as the form refuses them. */
async function unknownRooms(rows: readonly ImportLine[], c: ImportContext): Promise<ImportRowRefusal[]> {
  if (!ROOM_NAMING_TABLES.includes(c.def.table) || rows.length === 0) return [];
  const rooms = await readRows(chambres.table);
  const out: ImportRowRefusal[] = [];
  for (const r of rows) {
    const raison = unknownRoomRefusal(r.values[ROOM_FIELD], rooms, c.training);
    if (raison) out.push({ ligne: r.ligne, raison });
  }
  return out;
}

/**
 * Writes the prepared rows in one transaction. By default a refusal (one found now, or one the
 * preview showed) writes nothing; `partiel` writes the rows that pass and reports the others.
 */
export async function confirmCsvImport(p: PreparedImport, c: ImportContext, partiel = false): Promise<{ written: number; message: string }> {
  if (p.refusees.length > 0 && !partiel) return { written: 0, message: cancelledMessage(p.plan.lues, p.refusees) };
  const out = await importRows(c.def.table, p.pretes, { user: c.user, training: c.training, partiel });
  if (out.status === 'indisponible') return { written: 0, message: out.message };
  const refused = [...p.refusees, ...(out.status === 'essai' ? [] : out.refused)].sort((a, b) => a.ligne - b.ligne);
  if (out.status !== 'ecrit') return { written: 0, message: cancelledMessage(p.plan.lues, refused) };
  return { written: out.written.length, message: importedMessage(p.plan.lues, out.written.length, refused) };
}

export const progressMessage = (i: number, n: number): string => `${i} / ${n} lignes…`;

/** A file's rows written one by one through the caller's write (the documents bench's peer path). */
export interface CsvImportRun {
  def: ModuleDefinition;
  text: string;
  existing: readonly Readonly<Record<string, unknown>>[];
  write(record: Record<string, unknown>): Promise<boolean>;
  onProgress?(done: number, total: number): void;
  now?: Date;
}

function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The number of rows written, or null for a file without data. */
export async function runCsvImport(run: CsvImportRun): Promise<number | null> {
  const planned = planCsvImport(run.def, run.text, run.existing, run.now);
  if (!planned.ok) return null;
  const rows = planned.plan.pretes;
  let count = 0;
  let sliceStart = performance.now();
  for (let i = 0; i < rows.length; i++) {
    if (await run.write(rows[i].values)) count++;
    if (performance.now() - sliceStart > SLICE_MS) {
      run.onProgress?.(i + 1, rows.length);
      await yieldToPage();
      sliceStart = performance.now();
    }
  }
  run.onProgress?.(rows.length, rows.length);
  return count;
}
