// Record shapes shared by the catalogue, the store and every screen.

export type FieldType =
  | 'texte'
  | 'textarea'
  | 'select'
  | 'statut'
  | 'entier'
  | 'montant'
  | 'date'
  | 'reference'
  | 'calcule';

/** Field values of one record as forms and the store see them (envelope fields included or not). */
export type FieldValues = Readonly<Record<string, unknown>>;

/**
 * Default value put into a new form: a reference number ("CHA-" + year + "-" + 4 digits)
 * or today's date as "JJ/MM/AAAA".
 */
/** `lendemain`: the day after today, the default departure of a stay sold by the night. */
export type ValueGenerator = { genre: 'reference'; prefixe: string } | { genre: 'date_du_jour' } | { genre: 'lendemain' };

/** Computes a `calcule` field from the other fields of the same record. */
export type FieldFormula = (values: FieldValues) => number;

export interface FieldDefinition {
  cle: string;
  libelle: string;
  type: FieldType;
  obligatoire?: boolean;
  court?: boolean;
  /** Allowed values of a `select` or `statut` field, in display order. */
  options?: readonly string[];
  /** For `reference` fields: the `table` of the referenced module. */
  reference?: string;
  auto?: ValueGenerator;
  calcule?: FieldFormula;
  /**
   * For a `date` field: the date field of the same record it may not precede, and the message;
   * `apresSi`: while another field holds one of `valeurs`, the same day is refused too.
   */
  pasAvant?: { cle: string; message: string; apresSi?: { cle: string; valeurs: readonly string[]; message: string } };
  /** The value may not repeat another record's of the same table (case and spaces ignored). */
  unique?: { message: string };
}

export interface IndicatorDefinition {
  libelle: string;
  estMontant: boolean;
  /** The value over a list of records. */
  formule: (records: readonly FieldValues[]) => number;
  /** A row's share: `formule` is the sum of the shares of the rows it is given. */
  parLigne: (r: FieldValues) => number;
}

export interface DocumentDefinition {
  id: string;
  nom: string;
  format: 'A4';
  signable: true;
}

export type SortDirection = 'asc' | 'desc';

export interface DefaultSort {
  colonne: string;
  sens: SortDirection;
}

/** Field values of an example record before the store adds the envelope and computed fields. */
export type ExampleRecord = Readonly<Record<string, string | number>>;

export interface ModuleDefinition {
  id: string;
  nom: string;
  nomCourt: string;
  icone: string;
  table: string;
  objetCentral: string;
  champs: readonly FieldDefinition[];
  /** Six list columns; the first four are indexed, the first is the record's reference. */
  colonnes: readonly string[];
  triDefaut: DefaultSort;
  indicateurs: readonly IndicatorDefinition[];
  documents: readonly DocumentDefinition[];
  exemples: readonly ExampleRecord[];
}

export interface RecordEnvelope {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  cree_le: string;
  modifie_le: string;
  est_exemple: boolean;
  est_formation: boolean;
}

export type ModuleRecord = RecordEnvelope & Record<string, unknown>;

export const ENVELOPE_KEYS = [
  'id',
  'op_uuid',
  'version_enregistrement',
  'cree_le',
  'modifie_le',
  'est_exemple',
  'est_formation',
] as const satisfies readonly (keyof RecordEnvelope)[];

export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
  /** The version the record had when deleted (absent on markers written before it was kept). */
  version?: number;
}

export interface JournalEntry {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
  /**
   * Append order, increasing by one per entry: the chain order. Not part of the hashed text; the
   * links between entries are what make a reordering show.
   */
  seq: number;
}

export interface JournalVerification {
  intact: boolean;
  total: number;
  /** Zero-based position of the first bad entry in chain order; only when not intact. */
  anomalieIndex?: number;
}

/** An indicator card's figure for the records on display. */
export interface IndicatorValue {
  libelle: string;
  estMontant: boolean;
  valeur: number;
}
