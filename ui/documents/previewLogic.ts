// The A4 preview's arithmetic: sheet sizes, pagination and the zoom of each fitting mode.
import type { Orientation } from './orientation';

export type ZoomMode = 'width' | 'page' | 'manual';

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const ZOOM_STEP = 0.12;

/** A4 at 96 px per inch. */
export function sheetSize(o: Orientation): { width: number; minHeight: number } {
  return o === 'landscape' ? { width: 1123, minHeight: 794 } : { width: 794, minHeight: 1123 };
}

export const rowsPerPage = (o: Orientation): number => (o === 'landscape' ? 10 : 16);

export function pageCount(rows: number, o: Orientation): number {
  return Math.max(1, Math.ceil(rows / rowsPerPage(o)));
}

/** Rows of page `page` (from 0) and the index of its first row in the document. */
export function pageRows<T>(rows: readonly T[], o: Orientation, page: number): { rows: T[]; first: number } {
  const p = rowsPerPage(o);
  const last = pageCount(rows.length, o) - 1;
  const i = Math.min(Math.max(0, page), last);
  return { rows: rows.slice(i * p, i * p + p), first: i * p };
}

const round = (x: number, places: number): number => Math.round(x * 10 ** places) / 10 ** places;
const clamp = (z: number): number => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

export interface FitInput {
  mode: ZoomMode;
  current: number;
  stageWidth: number;
  stageHeight: number;
  sheetWidth: number;
  sheetHeight: number;
}

/** The zoom after a measure: fitting modes never enlarge past 100 % and ignore tiny changes. */
export function fittedZoom(f: FitInput): number {
  if (f.mode === 'manual') return clamp(f.current);
  const w = Math.max(240, f.stageWidth - 20);
  const h = Math.max(240, f.stageHeight - 20);
  const fit = f.mode === 'width' ? w / f.sheetWidth : Math.min(w / f.sheetWidth, h / f.sheetHeight);
  const z = clamp(Math.min(1, round(fit, 4)));
  return Math.abs(z - f.current) > 0.004 ? z : f.current;
}

export const zoomOut = (z: number): number => round(Math.max(ZOOM_MIN, z - ZOOM_STEP), 3);
export const zoomIn = (z: number): number => round(Math.min(ZOOM_MAX, z + ZOOM_STEP), 3);
export const zoomPercent = (z: number): string => `${Math.round(z * 100)} %`;
