// Table presentation preferences of each module: alignment and padding per column or cell, and
// the table's density. Read by the on-screen list, the PDF, the print document and the preview.
import { kvGetJson, kvSetJson } from '../platform/kv';

export type HAlign = 'left' | 'center' | 'right';
export type VAlign = 'top' | 'middle' | 'bottom';
export type Density = 'compact' | 'normal' | 'confort';

export interface CellOverride {
  h?: HAlign;
  v?: VAlign;
  pad?: Density;
}

export interface CellPresentation {
  h: HAlign;
  v: VAlign;
  pad: Density;
}

export interface TablePrefs {
  densiteGlobale: Density;
  colonnes: Record<string, CellOverride>;
  cellules: Record<string, CellOverride>;
}

export const TABLE_PREFS_KEY = 'orvela-table-align-v1';
export const HEADER_ROW = '__header__';

const H_VALUES: readonly string[] = ['left', 'center', 'right'];
const V_VALUES: readonly string[] = ['top', 'middle', 'bottom'];
const DENSITIES: readonly string[] = ['compact', 'normal', 'confort'];

export const isDensity = (v: unknown): v is Density => typeof v === 'string' && DENSITIES.includes(v);

/** CSS padding (vertical then horizontal) and PDF padding (horizontal / vertical, points). */
export const DENSITY_PADDING: Record<Density, { css: string; pdfH: number; pdfV: number }> = {
  compact: { css: '6px 9px', pdfH: 3.5, pdfV: 3 },
  normal: { css: '10px 12px', pdfH: 5, pdfV: 4.8 },
  confort: { css: '14px 16px', pdfH: 7.5, pdfV: 7.2 },
};

export const cssPadding = (d: unknown): string => DENSITY_PADDING[isDensity(d) ? d : 'normal'].css;

export function defaultTablePrefs(): TablePrefs {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

export const cellKey = (rowId: string, columnKey: string): string => `${rowId}::${columnKey}`;

function normaliseOverride(o: unknown): CellOverride | null {
  if (!o || typeof o !== 'object' || Array.isArray(o)) return null;
  const s = o as Record<string, unknown>;
  const out: CellOverride = {};
  if (typeof s.h === 'string' && H_VALUES.includes(s.h)) out.h = s.h as HAlign;
  if (typeof s.v === 'string' && V_VALUES.includes(s.v)) out.v = s.v as VAlign;
  if (isDensity(s.pad)) out.pad = s.pad;
  return Object.keys(out).length > 0 ? out : null;
}

function normaliseOverrides(o: unknown): Record<string, CellOverride> {
  const out: Record<string, CellOverride> = {};
  if (!o || typeof o !== 'object' || Array.isArray(o)) return out;
  for (const [k, v] of Object.entries(o as Record<string, unknown>)) {
    const n = normaliseOverride(v);
    if (n) out[k] = n;
  }
  return out;
}

/** Unknown words are dropped member by member; a non-object is the default record. */
export function normaliseTablePrefs(stored: unknown): TablePrefs {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return defaultTablePrefs();
  const s = stored as Record<string, unknown>;
  return {
    densiteGlobale: isDensity(s.densiteGlobale) ? s.densiteGlobale : 'normal',
    colonnes: normaliseOverrides(s.colonnes),
    cellules: normaliseOverrides(s.cellules),
  };
}

export function readAllTablePrefs(): Record<string, TablePrefs> {
  const raw = kvGetJson<unknown>(TABLE_PREFS_KEY, null);
  const out: Record<string, TablePrefs> = {};
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return out;
  for (const [k, v] of Object.entries(raw as Record<string, unknown>)) out[k] = normaliseTablePrefs(v);
  return out;
}

export function readTablePrefs(moduleId: string): TablePrefs {
  return readAllTablePrefs()[moduleId] ?? defaultTablePrefs();
}

export function storeTablePrefs(moduleId: string, prefs: TablePrefs): TablePrefs {
  const n = normaliseTablePrefs(prefs);
  const all = readAllTablePrefs();
  all[moduleId] = n;
  kvSetJson(TABLE_PREFS_KEY, all);
  return n;
}

export function resetTablePrefs(moduleId: string): TablePrefs {
  return storeTablePrefs(moduleId, defaultTablePrefs());
}

function merged(existing: CellOverride | undefined, partial: CellOverride): CellOverride {
  return normaliseOverride({ ...existing, ...partial }) ?? {};
}

export function setCellOverride(prefs: TablePrefs, rowId: string, columnKey: string, partial: CellOverride): TablePrefs {
  const key = cellKey(rowId, columnKey);
  return { ...prefs, cellules: { ...prefs.cellules, [key]: merged(prefs.cellules[key], partial) } };
}

export function setColumnOverride(prefs: TablePrefs, columnKey: string, partial: CellOverride): TablePrefs {
  return { ...prefs, colonnes: { ...prefs.colonnes, [columnKey]: merged(prefs.colonnes[columnKey], partial) } };
}

export function setGlobalDensity(prefs: TablePrefs, d: Density): TablePrefs {
  return { ...prefs, densiteGlobale: d };
}

export function customisationCount(prefs: TablePrefs): number {
  return Object.keys(prefs.cellules).length + Object.keys(prefs.colonnes).length + (prefs.densiteGlobale !== 'normal' ? 1 : 0);
}

const NUMERIC_CALC = /(total|reste|valeur|montant|cout|recette|solde|net|brut|prix|part|ecart|arriere|avance|moyenne|note|taux|qte|quantite|nb|nombre)/i;
const NUMERIC_KEY = /(montant|prix|total|reste|solde|tarif|cout|recette|salaire|frais|ecolage|acompte|versement|qte|quantite|moyenne)/i;
const CODE_LIKE = /^(code|ref|reference|numero|num|matricule|immatriculation|prefixe|identifiant|id\b)/i;
const CENTRED_KEY = /date|statut|etat/i;

export function defaultHAlign(columnKey: string, fieldType: string | undefined): HAlign {
  const type = String(fieldType ?? '').toLowerCase();
  const key = String(columnKey);
  if (type === 'montant' || type === 'decimal' || type === 'entier') return 'right';
  if (type === 'calcule') {
    if (NUMERIC_CALC.test(key)) return 'right';
  } else if (NUMERIC_KEY.test(key)) return 'right';
  if (type === 'date' || type === 'statut' || CODE_LIKE.test(key.trim()) || CENTRED_KEY.test(key)) return 'center';
  return 'left';
}

export function resolveCell(prefs: TablePrefs, rowId: string, columnKey: string, fieldType: string | undefined): CellPresentation {
  const cell = prefs.cellules[cellKey(rowId, columnKey)];
  const col = prefs.colonnes[columnKey];
  return {
    h: cell?.h ?? col?.h ?? defaultHAlign(columnKey, fieldType),
    v: cell?.v ?? col?.v ?? 'middle',
    pad: cell?.pad ?? col?.pad ?? prefs.densiteGlobale ?? 'normal',
  };
}
