// The plan of a CSV import: which column is which field, each row as a new record's values or
// the reason it is refused. Nothing here writes.
import type { FieldDefinition, ModuleDefinition } from '../domain/types';
import { negativeMessage } from '../domain/checks';
import { readAmount } from '../domain/amounts';
import { caisse, isIncoming } from '../domain/modules/caisse';
import { computeFields, generateValue, takenValues } from '../domain/records';
import { CSV_EMPTY } from './csv';
import { parseCsv, type CsvEncoding, type CsvMalformed } from './csvParse';
import { readDateText, unprotectCell } from './csvValues';

export const noColumnMessage = (def: ModuleDefinition, header: readonly string[]): string =>
  `Aucune colonne du fichier ne correspond aux champs du module « ${def.nom} » (en-tête lu : ${header.filter((h) => h.trim() !== '').map((h) => `« ${h} »`).join(', ') || 'vide'}). Aucune ligne importée.`;

/** One row ready to be written: its line in the file and the new record's values. */
export interface ImportLine {
  ligne: number;
  values: Record<string, unknown>;
}

/** A row that will not be written, and why (shown as "ligne 7 : …"). */
export type ImportRefusal = CsvMalformed;

export interface ImportPlan {
  encoding: CsvEncoding | null;
  /** Field key of each column, or null for a column that matches no field. */
  columns: (string | null)[];
  /** Header cells of the columns left out. */
  ignored: string[];
  /** Data rows found in the file, refused ones included. */
  lues: number;
  pretes: ImportLine[];
  refusees: ImportRefusal[];
}

export type PlanOutcome = { ok: true; plan: ImportPlan } | { ok: false; message: string };

/** The values each generated reference field already holds; grown as rows are planned. */
export class TakenReferences {
  private readonly byField = new Map<string, Set<string>>();
  constructor(
    def: ModuleDefinition,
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

/** Which field each header cell names (key or full label, any case); a field is taken once. */
function mapColumns(def: ModuleDefinition, header: readonly string[]): { columns: (string | null)[]; ignored: string[] } {
  const taken = new Set<string>();
  const ignored: string[] = [];
  const columns = header.map((raw) => {
    const cell = unprotectCell(raw).trim();
    const h = cell.toLowerCase();
    const field = h === '' ? undefined : def.champs.find((f) => f.cle.toLowerCase() === h || f.libelle.toLowerCase() === h);
    if (field && !taken.has(field.cle)) {
      taken.add(field.cle);
      return field.cle;
    }
    if (cell !== '') ignored.push(field ? `${cell} (en double)` : cell);
    return null;
  });
  return { columns, ignored };
}

const amountField = (f: FieldDefinition) => f.type === 'entier' || f.type === 'montant';

/** A row's values read field by field, or the first reason it cannot be taken. */
function readRow(def: ModuleDefinition, columns: readonly (string | null)[], fields: readonly string[], now: Date): { values: Record<string, unknown> } | { raison: string } {
  const values: Record<string, unknown> = { est_exemple: false };
  const amounts: [FieldDefinition, string][] = [];
  for (let i = 0; i < columns.length && i < fields.length; i++) {
    const key = columns[i];
    const field = key === null ? undefined : def.champs.find((f) => f.cle === key);
    if (!field || field.type === 'calcule') continue;
    const cell = unprotectCell(fields[i]);
    if (amountField(field)) amounts.push([field, cell]);
    else if (field.type === 'date' && cell.trim() !== '') {
      const d = readDateText(cell, now);
      if (!d.ok) return { raison: `« ${field.libelle} » : ${d.message}` };
      values[field.cle] = d.value;
    } else values[field.cle] = cell;
  }
  for (const [field, cell] of amounts) {
    if (cell.trim() === '') {
      values[field.cle] = 0;
      continue;
    }
    let n = readAmount(cell);
    if (n === null) return { raison: `« ${field.libelle} » : montant illisible (« ${cell.trim()} »)` };
    // A cash movement going out is often written as a negative amount: it is the amount going out.
    if (n < 0 && def.table === caisse.table && field.type === 'montant' && !isIncoming(values)) n = -n;
    if (n < 0) return { raison: negativeMessage(field.libelle) };
    values[field.cle] = n;
  }
  return { values };
}

/**
 * The file's columns and rows as new records: computed fields recomputed, empty generated fields
 * (references, today's date) generated without repeating a reference of `existing`. Amounts read
 * the French way, dates as the form reads them; a row that cannot be read is refused with its
 * line and reason. Required fields are not asked for.
 */
export function planCsvImport(
  def: ModuleDefinition,
  text: string,
  existing: readonly Readonly<Record<string, unknown>>[] = [],
  now: Date = new Date(),
  encoding: CsvEncoding | null = null,
): PlanOutcome {
  const parsed = parseCsv(text);
  if (!parsed || parsed.records.length + parsed.malformed.length === 0) return { ok: false, message: CSV_EMPTY };
  const { columns, ignored } = mapColumns(def, parsed.header.fields);
  if (columns.every((c) => c === null)) return { ok: false, message: noColumnMessage(def, parsed.header.fields) };
  const taken = new TakenReferences(def, existing);
  const pretes: ImportLine[] = [];
  const refusees: ImportRefusal[] = [...parsed.malformed];
  for (const record of parsed.records) {
    const row = readRow(def, columns, record.fields, now);
    if ('raison' in row) {
      refusees.push({ ligne: record.ligne, raison: row.raison });
      continue;
    }
    const computed: Record<string, unknown> = computeFields(def, row.values);
    for (const f of def.champs) {
      const v = computed[f.cle];
      if (f.auto && (v === undefined || v === null || v === '')) {
        computed[f.cle] = generateValue(f.auto, now, f.auto.genre === 'reference' ? taken.of(f.cle) : undefined);
      }
    }
    taken.add(computed);
    pretes.push({ ligne: record.ligne, values: computed });
  }
  refusees.sort((a, b) => a.ligne - b.ligne);
  return { ok: true, plan: { encoding, columns, ignored, lues: parsed.records.length + parsed.malformed.length, pretes, refusees } };
}
