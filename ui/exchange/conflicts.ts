// A conflict: one record both sides changed to the same version. The model and the comparison the
// dialog shows are the same whether the conflict came from a sync package or from the Wi-Fi server.
import { fieldByKey, moduleByTable } from '../domain/catalogue';

export {
  conflictModuleName,
  resolvedMessage,
  versionOf,
  type Conflict,
  type ConflictChoice,
  type ConflictSource,
} from '../domain/conflict';
import type { Conflict, ConflictSource } from '../domain/conflict';

/** Envelope fields that say nothing about what the two people typed. */
export const COMPARISON_EXCLUDED: readonly string[] = [
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
  'ops_precedents',
];

export interface ComparisonRow {
  cle: string;
  /** The module's field label, else the key. */
  libelle: string;
  local: string;
  distant: string;
  differe: boolean;
}

export const ABSENT = '—';
/** The cell of a side where the record was deleted. */
export const DELETED = '(supprimée)';

export function valueText(v: unknown): string {
  if (v === undefined || v === null) return ABSENT;
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return JSON.stringify(v);
}

/** Every member of either copy (local ones first, in their order), envelope left out. */
export function comparisonRows(c: Pick<Conflict, 'table' | 'local' | 'distant'>): ComparisonRow[] {
  const def = moduleByTable(c.table);
  const mine = c.local ?? {};
  const theirs = c.distant ?? {};
  const keys = [...Object.keys(mine), ...Object.keys(theirs).filter((k) => !Object.hasOwn(mine, k))];
  return keys
    .filter((k) => !COMPARISON_EXCLUDED.includes(k))
    .map((cle) => {
      const local = c.local === null ? DELETED : Object.hasOwn(mine, cle) ? valueText(mine[cle]) : ABSENT;
      const distant = c.distant === null ? DELETED : Object.hasOwn(theirs, cle) ? valueText(theirs[cle]) : ABSENT;
      return { cle, libelle: (def && fieldByKey(def, cle)?.libelle) || cle, local, distant, differe: local !== distant };
    });
}

export function sourceBadge(source: ConflictSource): string {
  if (source === 'wifi') return 'Conflit Wi-Fi (HTTP 409)';
  if (source === 'ecran') return 'Fiche modifiée pendant la saisie';
  return 'Conflit paquet local (.json)';
}

export function conflictHeading(pending: number): string {
  return `Conflit de synchronisation (${pending} restant${pending > 1 ? 's' : ''})`;
}
