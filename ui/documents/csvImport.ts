// Running a CSV import: rows written one by one through the caller's record writing, with the
// page given back to the browser every few milliseconds so that it stays responsive and the
// progress can be shown.
import type { ModuleDefinition } from '../domain/types';
import { csvRowToRecord, planCsvImport, TakenReferences } from './csv';

export const CSV_UNREADABLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";
export const CSV_READER_REFUSED = 'Rôle Lecteur : import CSV refusé.';
const SLICE_MS = 12;

export const importedMessage = (n: number): string => `${n} ligne(s) importée(s) depuis le fichier CSV.`;
export const progressMessage = (i: number, n: number): string => `${i} / ${n} lignes…`;

export interface CsvImportRun {
  def: ModuleDefinition;
  text: string;
  /** Rows already in the table: generated references never repeat theirs. */
  existing: readonly Readonly<Record<string, unknown>>[];
  /** Writes one new record; true when the write reports success. */
  write(record: Record<string, unknown>): Promise<boolean>;
  onProgress?(done: number, total: number): void;
  now?: Date;
}

/** Resolves on the next task, after the browser had a chance to paint and handle input. */
function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The number of rows written, or null for a file without data. Throws on an unreadable file. */
export async function runCsvImport(run: CsvImportRun): Promise<number | null> {
  const plan = planCsvImport(run.def, run.text);
  if (!plan) return null;
  const taken = new TakenReferences(run.def, run.existing);
  let count = 0;
  let sliceStart = performance.now();
  for (let i = 0; i < plan.rows.length; i++) {
    const record = csvRowToRecord(run.def, plan, plan.rows[i], taken, run.now);
    if (await run.write(record)) {
      count++;
      taken.add(record);
    }
    if (performance.now() - sliceStart > SLICE_MS) {
      run.onProgress?.(i + 1, plan.rows.length);
      await yieldToPage();
      sliceStart = performance.now();
    }
  }
  run.onProgress?.(plan.rows.length, plan.rows.length);
  return count;
}
