// CSV files of a module: export of the displayed list (semicolons, labels as header, UTF-8 with a
// byte order mark, CRLF, no final line break) and the reading side of the import. Records are
// split with quote awareness, so a line break inside a quoted value stays in that value.
import type { ModuleDefinition } from '../domain/types';
import { computeFields, generateValue, takenValues, todayText } from '../domain/records';
import { readWholeNumber } from '../domain/numbers';

export const CSV_MIME = 'text/csv;charset=utf-8';
const BOM = '\uFEFF';

export function csvCell(value: unknown): string {
  if (value === undefined || value === null) return '';
  const text = typeof value === 'object' ? JSON.stringify(value) : String(value);
  return /[;"\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function csvExportText(def: ModuleDefinition, records: readonly Readonly<Record<string, unknown>>[]): string {
  const lines = [def.champs.map((f) => csvCell(f.libelle)).join(';')];
  for (const r of records) lines.push(def.champs.map((f) => csvCell(r[f.cle])).join(';'));
  return BOM + lines.join('\r\n');
}

export function csvFileName(moduleId: string, now: Date = new Date()): string {
  return `${moduleId}-${todayText(now).replace(/\//g, '-')}.csv`;
}

/**
 * The file's records: split at line feeds (a carriage return before one is dropped) that are
 * outside double quotes; blank records are dropped. Quotes are only tracked here, the fields are
 * read by `parseCsvLine`.
 */
export function splitCsvRecords(text: string): string[] {
  const out: string[] = [];
  let quoted = false;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') quoted = !quoted;
    else if (c === '\n' && !quoted) {
      out.push(text.slice(start, i > start && text[i - 1] === '\r' ? i - 1 : i));
      start = i + 1;
    }
  }
  out.push(text.slice(start));
  return out.filter((l) => l.trim() !== '');
}

/** One record's fields: "" inside quotes is a quote, a quote may open mid-field, fields are trimmed. */
export function parseCsvLine(line: string, sep: string): string[] {
  const fields: string[] = [];
  let cur = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') {
        cur += '"';
        i++;
      } else if (c === '"') quoted = false;
      else cur += c;
    } else if (c === '"') quoted = true;
    else if (c === sep) {
      fields.push(cur.trim());
      cur = '';
    } else cur += c;
  }
  fields.push(cur.trim());
  return fields;
}

export interface CsvPlan {
  /** Field key of each column, or null for a column that matches no field. */
  columns: (string | null)[];
  rows: string[][];
}

export const CSV_EMPTY = 'Le fichier CSV ne contient aucune donnée à importer.';

/** Header mapping and parsed rows; null when the file has no data line. */
export function planCsvImport(def: ModuleDefinition, text: string): CsvPlan | null {
  const records = splitCsvRecords(text.replace(/^\uFEFF/, ''));
  if (records.length < 2) return null;
  const sep = records[0].includes(';') ? ';' : ',';
  const columns = parseCsvLine(records[0], sep).map((cell) => {
    const h = cell.toLowerCase();
    return def.champs.find((f) => f.cle.toLowerCase() === h || f.libelle.toLowerCase() === h)?.cle ?? null;
  });
  return { columns, rows: records.slice(1).map((r) => parseCsvLine(r, sep)) };
}

/** The values each generated reference field already holds; grown as rows are written. */
export class TakenReferences {
  private readonly byField = new Map<string, Set<string>>();
  constructor(
    private readonly def: ModuleDefinition,
    rows: readonly Readonly<Record<string, unknown>>[],
  ) {
    for (const f of def.champs) if (f.auto?.genre === 'reference') this.byField.set(f.cle, takenValues(rows, f.cle));
  }
  of(cle: string): Set<string> {
    return this.byField.get(cle) ?? new Set();
  }
  add(record: Readonly<Record<string, unknown>>): void {
    for (const [cle, set] of this.byField) for (const k of takenValues([record], cle)) set.add(k);
  }
}

/**
 * One row as a new record's values: whole numbers read as typed amounts (0 when unreadable),
 * computed fields recomputed, empty generated fields (references, dates) generated. Nothing else
 * is filled in or checked. A generated reference never repeats one in `taken`.
 */
export function csvRowToRecord(
  def: ModuleDefinition,
  plan: CsvPlan,
  row: readonly string[],
  taken: TakenReferences,
  now: Date = new Date(),
): Record<string, unknown> {
  const rec: Record<string, unknown> = { est_exemple: false };
  plan.columns.forEach((key, i) => {
    if (key === null || i >= row.length) return;
    const field = def.champs.find((f) => f.cle === key);
    if (!field) return;
    if (field.type === 'entier' || field.type === 'montant') {
      const n = readWholeNumber(row[i]);
      rec[key] = n === '' ? 0 : n;
    } else rec[key] = row[i];
  });
  const computed = computeFields(def, rec);
  for (const f of def.champs) {
    const v = computed[f.cle];
    if (f.auto && (v === undefined || v === null || v === '')) {
      computed[f.cle] = generateValue(f.auto, now, f.auto.genre === 'reference' ? taken.of(f.cle) : undefined);
    }
  }
  return computed;
}
