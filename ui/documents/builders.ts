// The three documents of a module, as table documents: the record sheet, the list ("état") with
// its totals, and the blank numbered form for paper entry. Pure: the caller passes today's date
// and the module's presentation preferences.
import type { FieldDefinition, ModuleDefinition, ModuleRecord } from '../domain/types';
import type { Structure } from '../domain/identity';
import { formatMontant, isAmountLike } from '../domain/amounts';
import { isActiveRecord, toNumber } from '../domain/records';
import { pageGeometry, type Orientation } from './orientation';
import { HEADER_ROW, resolveCell, type TablePrefs } from './presentation';
import { TRAINING_MARK, type TableDocument } from './tableDocument';

export interface BuildContext {
  structure: Structure;
  dateDocument: string;
  orientation: Orientation;
  /** Built from training records: marked across every page, never signed or stamped. */
  training?: boolean;
}

/** What a training document changes: the mark across the pages, no signature block. */
function trainingParts(ctx: BuildContext, signable: boolean): Pick<TableDocument, 'signable' | 'filigrane'> {
  return ctx.training ? { signable: false, filigrane: TRAINING_MARK } : { signable };
}

const fieldOf = (def: ModuleDefinition, key: string): FieldDefinition | undefined => def.champs.find((f) => f.cle === key);
const devise = (s: Structure): string => s.devise || 'FCFA';

function text(v: unknown): string {
  return v === undefined || v === null ? '' : String(v);
}

/** The record's value in the first list column, or the first 8 characters of its id. */
export function recordReference(def: ModuleDefinition, r: ModuleRecord): string {
  const first = def.colonnes[0];
  if (first && first in r && r[first] !== undefined && r[first] !== null) return text(r[first]);
  return String(r.id ?? '').slice(0, 8);
}

export function buildRecordSheet(def: ModuleDefinition, r: ModuleRecord, titre: string, ctx: BuildContext): TableDocument {
  const pairs = def.champs.map((f): [string, string] => {
    if (isAmountLike(f)) return [f.libelle, formatMontant(r[f.cle], devise(ctx.structure))];
    const v = text(r[f.cle]).trim();
    return [f.libelle, v === '' ? '—' : v];
  });
  const base = { titre, reference: recordReference(def, r), dateDocument: ctx.dateDocument, structure: ctx.structure, ...trainingParts(ctx, true), orientation: ctx.orientation, densiteTableau: 'normal' as const };
  if (ctx.orientation !== 'landscape') {
    return { ...base, entetes: ['Rubrique', 'Information enregistrée'], lignes: pairs.map((p) => [...p]), largeursColonnes: ['34%', '66%'], alignements: ['left', 'left'] };
  }
  const h = Math.ceil(pairs.length / 2);
  const lignes: string[][] = [];
  for (let i = 0; i < h; i++) lignes.push([...pairs[i], ...(i + h < pairs.length ? pairs[i + h] : ['', ''])]);
  return {
    ...base,
    entetes: ['Rubrique', 'Information', 'Rubrique', 'Information'],
    lignes,
    largeursColonnes: ['19%', '31%', '19%', '31%'],
    alignements: ['left', 'left', 'left', 'left'],
  };
}

/** List columns, then (landscape) further non-textarea fields, up to the orientation's maximum. */
export function listColumns(def: ModuleDefinition, orientation: Orientation): string[] {
  const max = pageGeometry(orientation).maxColonnes;
  const cols = [...def.colonnes];
  if (orientation === 'landscape') {
    for (const f of def.champs) {
      if (cols.length >= max) break;
      if (f.type === 'textarea' || cols.includes(f.cle)) continue;
      cols.push(f.cle);
    }
  }
  return cols.slice(0, max);
}

/**
 * The rows that count in sums, as the module's indicator cards count them: the examples are left
 * out as soon as one real record is listed.
 */
export function countedRows(records: readonly ModuleRecord[]): readonly ModuleRecord[] {
  const real = records.filter((r) => r.est_exemple !== true);
  return real.length === 0 ? records : real;
}

/**
 * The module's own signed total of an amount column, when it has one: an amount indicator whose
 * share of a row is that row's amount, counted in or out (the cash desk's net: incoming minus
 * outgoing). Found from the listed rows; without a row going the other way a plain sum is the same.
 */
function signedTotal(def: ModuleDefinition, rows: readonly ModuleRecord[], cle: string): ((r: ModuleRecord) => number) | null {
  for (const ind of def.indicateurs) {
    if (!ind.estMontant) continue;
    let negative = false;
    const fits = rows.every((r) => {
      const v = isActiveRecord(r) ? toNumber(r[cle]) : 0;
      const share = ind.parLigne(r);
      if (share === -v && v !== 0) negative = true;
      return share === v || share === -v;
    });
    if (fits && negative) return ind.parLigne;
  }
  return null;
}

/** The column's total as the screen means it: cancelled records left out, the module's net where it has one. */
export function columnSum(def: ModuleDefinition, records: readonly ModuleRecord[], cle: string): number {
  const rows = countedRows(records);
  const share = signedTotal(def, rows, cle) ?? ((r: ModuleRecord) => (isActiveRecord(r) ? toNumber(r[cle]) : 0));
  return rows.reduce((s, r) => s + share(r), 0);
}

/** The module's amount indicators over the listed records, worded as its cards: "Total entrées : 118 000 FCFA". */
export function indicatorLines(def: ModuleDefinition, records: readonly ModuleRecord[], cur: string): string[] {
  const rows = countedRows(records);
  return def.indicateurs.filter((ind) => ind.estMontant).map((ind) => `${ind.libelle} : ${formatMontant(ind.formule(rows), cur)}`);
}

export function buildListDocument(
  def: ModuleDefinition,
  records: readonly ModuleRecord[],
  titre: string,
  ctx: BuildContext,
  prefs: TablePrefs,
): TableDocument {
  const cols = listColumns(def, ctx.orientation);
  const fields = cols.map((k) => fieldOf(def, k));
  const amount = fields.map((f) => !!f && isAmountLike(f));
  const cur = devise(ctx.structure);
  const alignementsEntetes = cols.map((k, i) => resolveCell(prefs, HEADER_ROW, k, fields[i]?.type));
  const lignes = records.map((r) => cols.map((k, i) => (amount[i] ? formatMontant(r[k] ?? 0, cur) : text(r[k]))));
  const alignementsCellules = records.map((r) => cols.map((k, i) => resolveCell(prefs, String(r.id), k, fields[i]?.type)));
  let ligneTotaux: string[] | undefined;
  let notes: string[] | undefined;
  if (amount.some(Boolean) && records.length >= 2) {
    ligneTotaux = cols.map((k, i) => {
      if (i === 0) return `TOTAL (${records.length})`;
      if (!amount[i]) return '';
      return formatMontant(columnSum(def, records, k), cur);
    });
    notes = indicatorLines(def, records, cur);
  }
  return {
    titre,
    reference: records.length === 1 ? recordReference(def, records[0]) : undefined,
    dateDocument: ctx.dateDocument,
    structure: ctx.structure,
    entetes: cols.map((k, i) => fields[i]?.libelle ?? k),
    lignes,
    ligneTotaux,
    notes,
    montants: amount,
    alignements: alignementsEntetes.map((p) => p.h),
    alignementsEntetes,
    alignementsCellules,
    densiteTableau: prefs.densiteGlobale,
    ...trainingParts(ctx, true),
    orientation: ctx.orientation,
  };
}

/**
 * The fields of a blank form, in definition order: computed ones never, long texts only if room
 * is left, and the required money columns always kept — the other fields make room for them.
 */
export function blankFormFields(def: ModuleDefinition, max: number): FieldDefinition[] {
  const entered = def.champs.filter((f) => f.type !== 'calcule');
  const money = entered.filter((f) => f.type === 'montant' && f.obligatoire);
  const rest = entered.filter((f) => !money.includes(f));
  const others = [...rest.filter((f) => f.type !== 'textarea'), ...rest.filter((f) => f.type === 'textarea')];
  const kept = new Set([...money.slice(0, max), ...others.slice(0, Math.max(0, max - money.length))]);
  return entered.filter((f) => kept.has(f));
}

export function buildBlankForm(def: ModuleDefinition, ctx: BuildContext): TableDocument {
  const g = pageGeometry(ctx.orientation);
  const fields = blankFormFields(def, g.maxChampsVierge);
  const rows = ctx.orientation === 'landscape' ? 10 : 12;
  const lignes: string[][] = [];
  for (let i = 1; i <= rows; i++) lignes.push([String(i), ...fields.map(() => ''), '[ ]', '']);
  // Room to write by hand: the numbering and the two check columns narrow, the fields sharing the rest.
  const share = (100 - 6 - 8 - 10) / fields.length;
  return {
    titre: `Fiche de saisie vierge — ${def.nom}`,
    dateDocument: ctx.dateDocument,
    structure: ctx.structure,
    entetes: ['Repère', ...fields.map((f) => f.libelle), 'Reporté', 'Réf. app'],
    lignes,
    largeursColonnes: ['6%', ...fields.map(() => `${share.toFixed(2)}%`), '8%', '10%'],
    densiteTableau: 'normal',
    ...trainingParts(ctx, false),
    orientation: g.orientation,
  };
}

/** "<module id>-<orientation>-<milliseconds>.pdf" for sheets and lists saved from the module screen. */
export const pdfFileName = (moduleId: string, o: Orientation, now = Date.now()): string => `${moduleId}-${o}-${now}.pdf`;
export const blankFormFileName = (moduleId: string, o: Orientation): string => `fiche-vierge-${moduleId}-${o}.pdf`;
export const sharedPdfFileName = (moduleId: string, o: Orientation): string => `${moduleId}-${o}.pdf`;
