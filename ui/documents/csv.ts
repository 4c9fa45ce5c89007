// CSV files of a module: export of the displayed list (semicolons, labels as header, UTF-8 with a
// byte order mark, CRLF, no final line break) and the messages of an import. Reading a file to
// import lives in csvPlan.ts and csvImport.ts, loaded when a file is chosen.
import type { FieldDefinition, ModuleDefinition } from '../domain/types';
import { todayText } from '../domain/records';

export const CSV_MIME = 'text/csv;charset=utf-8';
export const CSV_UNREADABLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";
export const CSV_READER_REFUSED = 'Rôle Lecteur : import CSV refusé.';
/** What a spreadsheet would run as a formula at the start of a cell. */
export const FORMULA_START = /^[=+\-@\t\r\n]/;
const BOM = '\uFEFF';
const NUMERIC_TYPES = new Set(['entier', 'montant', 'decimal', 'calcule']);

/**
 * One field as written in the file. Numbers stay plain numbers (75000, -5000). Text that a
 * spreadsheet would run as a formula (starting with =, +, -, @, a tab or a line break: "+242 06 …"
 * too) is quoted behind an apostrophe, which the import takes off again; text holding the
 * separator, a quote, a comma, a tab or a line break is quoted, inner quotes doubled.
 */
export function csvCell(value: unknown, numeric = false): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
  const text = typeof value === 'object' ? JSON.stringify(value) : String(value);
  if (numeric && /^-?\d+(\.\d+)?$/.test(text.trim())) return text.trim();
  if (FORMULA_START.test(text)) return `"'${text.replace(/"/g, '""')}"`;
  return /[;",\t\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

const isNumericField = (f: FieldDefinition) => NUMERIC_TYPES.has(f.type);

export function csvExportText(def: ModuleDefinition, records: readonly Readonly<Record<string, unknown>>[]): string {
  const lines = [def.champs.map((f) => csvCell(f.libelle)).join(';')];
  for (const r of records) lines.push(def.champs.map((f) => csvCell(r[f.cle], isNumericField(f))).join(';'));
  return BOM + lines.join('\r\n');
}

const used = new Set<string>();

/**
 * "<module id>-<JJ-MM-AAAA>-<HH>h<MM>m<SS>.csv": two exports of one day never overwrite each
 * other; a name already given in this run (two clicks in one second) gets "-2", "-3"…
 */
export function csvFileName(moduleId: string, now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  const stem = `${moduleId}-${todayText(now).replace(/\//g, '-')}-${p(now.getHours())}h${p(now.getMinutes())}m${p(now.getSeconds())}`;
  let name = `${stem}.csv`;
  for (let i = 2; used.has(name); i++) name = `${stem}-${i}.csv`;
  used.add(name);
  return name;
}

export const CSV_EMPTY = 'Le fichier CSV ne contient aucune donnée à importer.';
