// The three documents of a module, as table documents: the record sheet, the list ("état") with
// its totals, and the blank numbered form for paper entry. Pure: the caller passes today's date
// and the module's presentation preferences.
import type { FieldDefinition, ModuleDefinition, ModuleRecord } from '../domain/types';
import type { Structure } from '../domain/identity';
import { formatMontant, isAmountLike } from '../domain/amounts';
import { toNumber } from '../domain/records';
import { pageGeometry, type Orientation } from './orientation';
import { HEADER_ROW, resolveCell, type TablePrefs } from './presentation';
import type { TableDocument } from './tableDocument';

export interface BuildContext {
  structure: Structure;
  dateDocument: string;
  orientation: Orientation;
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
  const base = { titre, reference: recordReference(def, r), dateDocument: ctx.dateDocument, structure: ctx.structure, signable: true, orientation: ctx.orientation, densiteTableau: 'normal' as const };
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
  if (amount.some(Boolean) && records.length >= 2) {
    ligneTotaux = cols.map((k, i) => {
      if (i === 0) return `TOTAL (${records.length})`;
      if (!amount[i]) return '';
      return formatMontant(records.reduce((s, r) => s + toNumber(r[k]), 0), cur);
    });
  }
  return {
    titre,
    reference: records.length === 1 ? recordReference(def, records[0]) : undefined,
    dateDocument: ctx.dateDocument,
    structure: ctx.structure,
    entetes: cols.map((k, i) => fields[i]?.libelle ?? k),
    lignes,
    ligneTotaux,
    alignements: alignementsEntetes.map((p) => p.h),
    alignementsEntetes,
    alignementsCellules,
    densiteTableau: prefs.densiteGlobale,
    signable: true,
    orientation: ctx.orientation,
  };
}

export function buildBlankForm(def: ModuleDefinition, ctx: BuildContext): TableDocument {
  const g = pageGeometry(ctx.orientation);
  const fields = def.champs.filter((f) => f.type !== 'calcule').slice(0, g.maxChampsVierge);
  const rows = ctx.orientation === 'landscape' ? 10 : 12;
  const lignes: string[][] = [];
  for (let i = 1; i <= rows; i++) lignes.push([String(i), ...fields.map(() => ''), '[ ]', '']);
  return {
    titre: `Fiche de saisie vierge — ${def.nom}`,
    dateDocument: ctx.dateDocument,
    structure: ctx.structure,
    entetes: ['Repère', ...fields.map((f) => f.libelle), 'Reporté', 'Réf. app'],
    lignes,
    densiteTableau: 'normal',
    signable: false,
    orientation: g.orientation,
  };
}

/** "<module id>-<orientation>-<milliseconds>.pdf" for sheets and lists saved from the module screen. */
export const pdfFileName = (moduleId: string, o: Orientation, now = Date.now()): string => `${moduleId}-${o}-${now}.pdf`;
export const blankFormFileName = (moduleId: string, o: Orientation): string => `fiche-vierge-${moduleId}-${o}.pdf`;
export const sharedPdfFileName = (moduleId: string, o: Orientation): string => `${moduleId}-${o}.pdf`;
