// Page geometry of each A4 orientation, and the orientation remembered per document type. The
// preferences are per device (local storage), never records.
import { kvGetJson, kvRemove, kvSetJson } from '../platform/kv';

export type Orientation = 'portrait' | 'landscape';
export type DocumentType = 'fiche' | 'liste' | 'vierge' | 'contrat';

export interface PageGeometry {
  orientation: Orientation;
  largeurPt: number;
  hauteurPt: number;
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
  maxLargeurApercuPx: number;
}

const PORTRAIT: Readonly<PageGeometry> = Object.freeze({
  orientation: 'portrait',
  largeurPt: 595.28,
  hauteurPt: 841.89,
  largeurUtilePt: 539,
  margePt: 28,
  margeCssMm: 12,
  maxColonnes: 6,
  maxChampsVierge: 5,
  taillePolicePt: 9,
  maxLargeurApercuPx: 794,
});

const LANDSCAPE: Readonly<PageGeometry> = Object.freeze({
  orientation: 'landscape',
  largeurPt: 841.89,
  hauteurPt: 595.28,
  largeurUtilePt: 786,
  margePt: 28,
  margeCssMm: 10,
  maxColonnes: 9,
  maxChampsVierge: 8,
  taillePolicePt: 8.5,
  maxLargeurApercuPx: 1080,
});

/** Anything other than `landscape` is portrait. */
export function pageGeometry(o: unknown): Readonly<PageGeometry> {
  return o === 'landscape' ? LANDSCAPE : PORTRAIT;
}

const LABELS: Record<Orientation, { long: string; short: string; footer: string; size: string }> = {
  portrait: { long: 'Portrait (A4 vertical)', short: 'Portrait', footer: 'A4 Portrait', size: '210 × 297 mm' },
  landscape: { long: 'Paysage (A4 horizontal)', short: 'Paysage', footer: 'A4 Paysage', size: '297 × 210 mm' },
};

const norm = (o: unknown): Orientation => (o === 'landscape' ? 'landscape' : 'portrait');
export const longLabel = (o: unknown): string => LABELS[norm(o)].long;
export const shortLabel = (o: unknown): string => LABELS[norm(o)].short;
export const footerLabel = (o: unknown): string => LABELS[norm(o)].footer;
export const sizeText = (o: unknown): string => LABELS[norm(o)].size;

export const isOrientation = (v: unknown): v is Orientation => v === 'portrait' || v === 'landscape';

export function recommendedOrientation(type: string): Orientation {
  return type === 'liste' || type === 'vierge' ? 'landscape' : 'portrait';
}

export const ORIENTATION_KEY = 'orvela-doc-orientation-v1';

export type OrientationPrefs = Record<DocumentType | 'derniere', Orientation>;

const PREF_MEMBERS = ['fiche', 'liste', 'vierge', 'contrat', 'derniere'] as const;

export function defaultOrientationPrefs(): OrientationPrefs {
  return { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };
}

/** Each member is taken only when it is a known orientation; everything else keeps its default. */
export function normaliseOrientationPrefs(stored: unknown): OrientationPrefs {
  const out = defaultOrientationPrefs();
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out;
  const s = stored as Record<string, unknown>;
  for (const m of PREF_MEMBERS) if (isOrientation(s[m])) out[m] = s[m];
  return out;
}

export function readOrientationPrefs(): OrientationPrefs {
  return normaliseOrientationPrefs(kvGetJson<unknown>(ORIENTATION_KEY, null));
}

export function preferredOrientation(type: DocumentType): Orientation {
  return readOrientationPrefs()[type];
}

/** The type's member and `derniere` take the new value; a storage failure still returns the record. */
export function storeOrientation(type: DocumentType, o: Orientation): OrientationPrefs {
  const next = { ...readOrientationPrefs(), [type]: o, derniere: o };
  kvSetJson(ORIENTATION_KEY, next);
  return next;
}

export function resetOrientationPrefs(): OrientationPrefs {
  kvRemove(ORIENTATION_KEY);
  return defaultOrientationPrefs();
}
