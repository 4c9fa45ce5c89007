// A conflict: one record both sides changed to the same version. The model and the comparison the
// dialog shows are the same whether the conflict came from a sync package or from the Wi-Fi server.
import { fieldByKey, moduleByTable } from '../domain/catalogue';

export type ConflictSource = 'paquet' | 'wifi';
export type ConflictChoice = 'local' | 'distant';

export interface Conflict {
  table: string;
  id: string;
  /** This device's copy. */
  local: Readonly<Record<string, unknown>>;
  /** The other side's copy. */
  distant: Readonly<Record<string, unknown>>;
  source: ConflictSource;
}

/** Envelope fields that say nothing about what the two people typed. */
export const COMPARISON_EXCLUDED: readonly string[] = [
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
];

/** A record's version; 1 when absent or not a positive number. */
export function versionOf(record: Readonly<Record<string, unknown>> | undefined): number {
  const v = Number(record?.version_enregistrement);
  return Number.isFinite(v) && v >= 1 ? Math.trunc(v) : 1;
}

export interface ComparisonRow {
  cle: string;
  /** The module's field label, else the key. */
  libelle: string;
  local: string;
  distant: string;
  differe: boolean;
}

export const ABSENT = '—';

export function valueText(v: unknown): string {
  if (v === undefined || v === null) return ABSENT;
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return JSON.stringify(v);
}

/** Every member of either copy (local ones first, in their order), envelope left out. */
export function comparisonRows(c: Pick<Conflict, 'table' | 'local' | 'distant'>): ComparisonRow[] {
  const def = moduleByTable(c.table);
  const keys = [...Object.keys(c.local), ...Object.keys(c.distant).filter((k) => !Object.hasOwn(c.local, k))];
  return keys
    .filter((k) => !COMPARISON_EXCLUDED.includes(k))
    .map((cle) => {
      const local = Object.hasOwn(c.local, cle) ? valueText(c.local[cle]) : ABSENT;
      const distant = Object.hasOwn(c.distant, cle) ? valueText(c.distant[cle]) : ABSENT;
      return { cle, libelle: (def && fieldByKey(def, cle)?.libelle) || cle, local, distant, differe: local !== distant };
    });
}

export function conflictModuleName(table: string): string {
  return moduleByTable(table)?.nom ?? table;
}

export function sourceBadge(source: ConflictSource): string {
  return source === 'wifi' ? 'Conflit Wi-Fi (HTTP 409)' : 'Conflit paquet local (.json)';
}

export function conflictHeading(pending: number): string {
  return `Conflit de synchronisation (${pending} restant${pending > 1 ? 's' : ''})`;
}

export function resolvedMessage(id: string, choice: ConflictChoice): string {
  return `Conflit résolu sur ${id.slice(0, 10)} (${choice === 'local' ? 'version locale conservée' : 'version distante appliquée'}).`;
}
