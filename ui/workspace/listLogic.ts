// The displayed list of a module: status filter, accent-insensitive search, typed sorts and the
// small derived texts around it. Pure functions so the rules can be tested without a browser.
import type { FieldDefinition, IndicatorValue, ModuleDefinition, ModuleRecord, SortDirection } from '../domain/types';
import { toNumber } from '../domain/records';
import { fieldByKey } from '../domain/catalogue';
import { dateSortKey, isAmountLike } from '../domain/values';
import { canSearch, compactNumberForm, haystackOf, positionsHolding, prepareHaystack, searchQueryForm } from './searchHaystack';

export type { SortDirection };
export const ALL_STATUSES = 'TOUS';

/** Decomposed, without combining accents, lower case, trimmed; digits and spaces without the spaces. */
export function normaliseSearch(text: string): string {
  return searchQueryForm(text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim());
}

function valueText(v: unknown): string {
  if (v === null || v === undefined) return '';
  if (typeof v === 'object') return '';
  return String(v);
}

const ASCII = /^[\x00-\x7f]*$/;

function normaliseValue(text: string, cache?: Map<string, string>): string {
  if (ASCII.test(text)) return text.toLowerCase();
  const hit = cache?.get(text);
  if (hit !== undefined) return hit;
  const n = text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  cache?.set(text, n);
  return n;
}

/**
 * The normalised text of every stored value of a record, envelope included. Values are
 * normalised one by one (statuses, options and dates repeat a lot, so a cache shared over one
 * load saves most of the work).
 */
export function recordSearchText(record: ModuleRecord, cache?: Map<string, string>): string {
  const parts: string[] = [];
  for (const v of Object.values(record)) {
    const t = valueText(v);
    if (t === '') continue;
    parts.push(normaliseValue(t, cache));
    const compact = compactNumberForm(t);
    if (compact) parts.push(compact);
  }
  return parts.join(' ').trim();
}

/** Prepared texts so that a keystroke only runs `includes`. */
export type SearchIndex = WeakMap<ModuleRecord, string>;

// One index for the whole run: the record objects are those the store keeps in memory, so a
// module opened again, or a list patched after a save, only prepares the rows it has not seen.
const sharedIndex: SearchIndex = new WeakMap();
const sharedValues = new Map<string, string>();

const sharedText = (r: ModuleRecord) => searchTextOf(r, sharedIndex);

/** Prepares the search of a sorted list for about `budgetMs`; true once it is ready. */
export function prepareSearch(sorted: readonly ModuleRecord[], budgetMs: number): boolean {
  // Statuses, options and dates repeat: the value cache stays small, but not if free text floods it.
  if (sharedValues.size > 50_000) sharedValues.clear();
  return prepareHaystack(sorted, sharedText, budgetMs);
}

export function buildSearchIndex(records: readonly ModuleRecord[]): SearchIndex {
  for (const r of records) sharedText(r);
  return sharedIndex;
}

export function statusField(def: ModuleDefinition): FieldDefinition | undefined {
  return def.champs.find((f) => f.type === 'statut');
}

export { fieldByKey };

/** Newest change first, by text comparison of `modifie_le`. */
export function newestFirst(records: readonly ModuleRecord[]): ModuleRecord[] {
  return [...records].sort((a, b) => {
    const x = String(a.modifie_le ?? '');
    const y = String(b.modifie_le ?? '');
    return x < y ? 1 : x > y ? -1 : 0;
  });
}

const collator = new Intl.Collator('fr');

export type SortKind = 'nombre' | 'date' | 'texte';

export function sortKind(field: FieldDefinition | undefined): SortKind {
  if (!field) return 'texte';
  if (field.type === 'entier' || isAmountLike(field)) return 'nombre';
  if (field.type === 'date') return 'date';
  return 'texte';
}

export type SortKey = number | string;

/** The value a record sorts on, computed once per record rather than inside the comparator. */
export function sortKeyOf(kind: SortKind, r: ModuleRecord, column: string): SortKey {
  return kind === 'nombre' ? toNumber(r[column]) : kind === 'date' ? dateSortKey(r[column]) : valueText(r[column]);
}

/** Ascending comparison of two keys of one kind; 0 for ties (and for NaN, which sorts as a tie). */
export function compareSortKeys(kind: SortKind, a: SortKey, b: SortKey): number {
  let c: number;
  if (kind === 'nombre') c = (a as number) - (b as number);
  else if (kind === 'date') c = a < b ? -1 : a > b ? 1 : 0;
  else c = collator.compare(a as string, b as string);
  return Number.isNaN(c) ? 0 : c;
}

/** Sort keys of `records`, a date key computed once per distinct value (days repeat a lot). */
function sortKeys(kind: SortKind, records: readonly ModuleRecord[], column: string): SortKey[] {
  const keys = new Array<SortKey>(records.length);
  if (kind !== 'date') {
    for (let i = 0; i < records.length; i++) keys[i] = sortKeyOf(kind, records[i], column);
    return keys;
  }
  const seen = new Map<unknown, string>();
  for (let i = 0; i < records.length; i++) {
    const v = records[i][column];
    let k = seen.get(v);
    if (k === undefined) seen.set(v, (k = dateSortKey(v)));
    keys[i] = k;
  }
  return keys;
}

/**
 * Sorted copy; ties keep the incoming (newest-first) order. Keys are computed once per record
 * rather than inside the comparator, which matters on lists of thousands.
 */
export function sortRecords(
  def: ModuleDefinition,
  records: readonly ModuleRecord[],
  column: string,
  direction: SortDirection,
): ModuleRecord[] {
  if (!column) return [...records];
  const kind = sortKind(fieldByKey(def, column));
  const sign = direction === 'desc' ? -1 : 1;
  const keys = sortKeys(kind, records, column);
  if (kind === 'date') return byDay(records, keys as string[], sign);
  const order = Array.from(records, (_, i) => i);
  order.sort((a, b) => compareSortKeys(kind, keys[a], keys[b]) * sign || a - b);
  return order.map((i) => records[i]);
}

/**
 * Days repeat (a thousand days for tens of thousands of rows): the distinct days are sorted, then
 * the rows are laid out day by day, each day's rows in their incoming order.
 */
function byDay(records: readonly ModuleRecord[], keys: readonly string[], sign: number): ModuleRecord[] {
  const days = [...new Set(keys)].sort();
  if (sign < 0) days.reverse();
  const rank = new Map<string, number>();
  days.forEach((d, i) => rank.set(d, i));
  const next = new Int32Array(days.length + 1);
  const ranks = new Int32Array(records.length);
  for (let i = 0; i < records.length; i++) next[(ranks[i] = rank.get(keys[i])!) + 1]++;
  for (let d = 1; d <= days.length; d++) next[d] += next[d - 1];
  const out = new Array<ModuleRecord>(records.length);
  for (let i = 0; i < records.length; i++) out[next[ranks[i]]++] = records[i];
  return out;
}

function searchTextOf(r: ModuleRecord, index: SearchIndex): string {
  let text = index.get(r);
  if (text === undefined) {
    text = recordSearchText(r, sharedValues);
    if (index === sharedIndex) index.set(r, text);
  }
  return text;
}

/**
 * Status filter then search, keeping the given order. When nothing is left out, the very list
 * given comes back, so that what is derived from it (indicators) is found again instead of
 * recomputed.
 */
export function filterRecords(
  def: ModuleDefinition,
  records: readonly ModuleRecord[],
  index: SearchIndex,
  query: string,
  status: string,
): readonly ModuleRecord[] {
  const statusKey = statusField(def)?.cle;
  const q = normaliseSearch(query);
  const byStatus = status !== ALL_STATUSES && !!statusKey;
  if (q === '' && !byStatus) return records;
  const kept: ModuleRecord[] = [];
  for (const r of records) {
    if (byStatus && valueText(r[statusKey!]) !== status) continue;
    if (q !== '' && !searchTextOf(r, index).includes(q)) continue;
    kept.push(r);
  }
  return kept.length === records.length ? records : kept;
}

/** One filtering of a sorted list, kept to narrow the next one. */
export interface FilterStep {
  sorted: readonly ModuleRecord[];
  status: string;
  query: string;
  result: readonly ModuleRecord[];
  /**
   * Earlier results over the same sorted list and status, by normalised query, least recently
   * used first: backspacing finds them again (the same arrays, so their indicators too).
   */
  earlier?: Map<string, Found>;
}

/** A result and the positions of its rows in the sorted list (null: every row, `rows` is that list). */
interface Found {
  rows: readonly ModuleRecord[];
  at: Int32Array | null;
}

/** Results kept for backspacing, in rows: a few times the list, whatever the number of queries. */
const EARLIER_ROWS_PER_LIST = 4;
const EARLIER_MAX = 64;

function keepEarlier(earlier: Map<string, Found>, q: string, found: Found, listLength: number): void {
  earlier.delete(q);
  earlier.set(q, found);
  // Queries that left nothing out share one array: it is counted once.
  const rowsHeld = () => {
    let rows = 0;
    for (const r of new Set([...earlier.values()].map((f) => f.rows))) rows += r.length;
    return rows;
  };
  const limit = EARLIER_ROWS_PER_LIST * listLength;
  for (const k of earlier.keys()) {
    if (earlier.size <= 1 || (earlier.size <= EARLIER_MAX && rowsHeld() <= limit)) break;
    earlier.delete(k);
  }
}

/** `from` narrowed to the rows of `status` holding `q`, by their positions in `sorted`. */
function narrow(def: ModuleDefinition, sorted: readonly ModuleRecord[], from: Found, q: string, status: string): Found {
  const statusKey = statusField(def)?.cle;
  const byStatus = status !== ALL_STATUSES && !!statusKey;
  const count = from.at ? from.at.length : sorted.length;
  let kept: number[];
  if (canSearch(q)) {
    kept = positionsHolding(haystackOf(sorted, sharedText), q, from.at);
    if (byStatus) kept = kept.filter((i) => valueText(sorted[i][statusKey!]) === status);
  } else {
    kept = [];
    for (let j = 0; j < count; j++) {
      const i = from.at ? from.at[j] : j;
      const r = sorted[i];
      if (byStatus && valueText(r[statusKey!]) !== status) continue;
      if (q !== '' && !searchTextOf(r, sharedIndex).includes(q)) continue;
      kept.push(i);
    }
  }
  if (kept.length === count) return from;
  return { rows: kept.map((i) => sorted[i]), at: Int32Array.from(kept) };
}

/**
 * `filterRecords` while typing: a query that contains an earlier one can only match records the
 * earlier one matched, so only the smallest such result is searched again, and a query seen
 * before (backspace) gives its earlier result back (same order, same result).
 */
export function filterStep(
  def: ModuleDefinition,
  sorted: readonly ModuleRecord[],
  query: string,
  status: string,
  previous: FilterStep | null,
): FilterStep {
  const q = normaliseSearch(query);
  const same = previous && previous.sorted === sorted && previous.status === status && previous.earlier;
  const earlier = same ? previous.earlier! : new Map<string, Found>();
  let found = earlier.get(q);
  if (!found) {
    let from: Found = { rows: sorted, at: null };
    // The empty query's result (status filter alone) is a superset of every other.
    for (const [k, f] of earlier) if (f.rows.length < from.rows.length && q.includes(k)) from = f;
    found = narrow(def, sorted, from, q, status);
  }
  keepEarlier(earlier, q, found, sorted.length);
  return { sorted, status, query: q, result: found.rows, earlier };
}

/** Same column flips the direction, another column starts ascending. */
export function nextSort(
  current: { column: string; direction: SortDirection },
  clicked: string,
): { column: string; direction: SortDirection } {
  if (current.column === clicked) return { column: clicked, direction: current.direction === 'asc' ? 'desc' : 'asc' };
  return { column: clicked, direction: 'asc' };
}

export function isExample(r: ModuleRecord): boolean {
  return r.est_exemple === true;
}

/** The indicators of a displayed list, which ignore the examples as soon as one real record is displayed. */
export function listIndicators(def: ModuleDefinition, displayed: readonly ModuleRecord[]): IndicatorValue[] {
  const n = def.indicateurs.length;
  const all = new Array<number>(n).fill(0);
  const real = new Array<number>(n).fill(0);
  let examples = 0;
  const shares = def.indicateurs.map((ind) => ind.parLigne);
  for (const r of displayed) {
    const example = isExample(r);
    if (example) examples++;
    for (let k = 0; k < n; k++) {
      const share = shares[k](r);
      all[k] += share;
      if (!example) real[k] += share;
    }
  }
  const totals = examples === 0 || examples === displayed.length ? all : real;
  return def.indicateurs.map((ind, k) => ({ libelle: ind.libelle, estMontant: ind.estMontant, valeur: totals[k] }));
}

export function countLine(displayed: readonly ModuleRecord[], canWrite: boolean): string {
  const n = displayed.length;
  let line = `${n} ${n <= 1 ? 'élément' : 'éléments'}`;
  if (n > 0 && displayed.every(isExample)) line += ' (exemples)';
  if (!canWrite) line += ' · Lecture seule';
  return line;
}

const LABEL_KEYS = [
  'numero_evenement',
  'numero_contrat',
  'immatriculation',
  'nom_complet',
  'designation',
  'libelle',
  'numero_dossier',
  'code_client',
  'code_produit',
  'reference_article',
  'numero',
];

/** Short name of a record for suggestions, action sheets and messages. */
export function recordLabel(r: Record<string, unknown>): string {
  for (const k of LABEL_KEYS) {
    const t = valueText(r[k]).trim();
    if (t) return t;
  }
  for (const [k, v] of Object.entries(r)) {
    if (!/^(numero|reference|code)/.test(k)) continue;
    const t = valueText(v).trim();
    if (t) return t;
  }
  return valueText(r.id);
}

export type BadgeColour = 'vert' | 'orange' | 'rouge' | 'gris' | 'bleu';

const BADGE_GROUPS: [BadgeColour, string[]][] = [
  ['vert', ['pay', 'valid', 'term', 'actif', 'service', 'confirm']],
  ['orange', ['attent', 'cours', 'bas', 'planif', 'garage', 'suivi']],
  ['rouge', ['annul', 'rejet', 'retard', 'suspend']],
  ['gris', ['archiv']],
];

export function badgeColour(status: unknown): BadgeColour {
  const s = valueText(status).toLowerCase();
  for (const [colour, words] of BADGE_GROUPS) if (words.some((w) => s.includes(w))) return colour;
  return 'bleu';
}

const PHONE_AMOUNT_WORDS = ['montant', 'solde', 'total', 'verse', 'attendu', 'arriere', 'avance', 'cout', 'prix', 'part_'];

/** Amount column as the phone list understands it (totals row, forced third column). */
export function isPhoneAmountColumn(field: FieldDefinition | undefined): boolean {
  if (!field) return false;
  if (field.type === 'montant') return true;
  if (field.type !== 'calcule') return false;
  const k = field.cle.toLowerCase();
  return PHONE_AMOUNT_WORDS.some((w) => k.includes(w)) && !k.includes('moyenne') && !k.includes('pct');
}

/**
 * Three columns for phones: the first column, the first amount column after it, the status
 * column last, the remaining places filled in column order.
 */
export function phoneColumns(def: ModuleDefinition): string[] {
  const cols = def.colonnes.slice(0, 6);
  if (cols.length === 0) return [];
  const first = cols[0];
  const rest = cols.slice(1);
  const status = rest.find((k) => fieldByKey(def, k)?.type === 'statut');
  const amount = rest.find((k) => k !== status && isPhoneAmountColumn(fieldByKey(def, k)));
  const fillerPlaces = 3 - 1 - (status ? 1 : 0) - (amount ? 1 : 0);
  const fillers = rest.filter((k) => k !== status && k !== amount).slice(0, Math.max(0, fillerPlaces));
  const middle = rest.filter((k) => k === amount || fillers.includes(k));
  return [first, ...middle, ...(status ? [status] : [])].slice(0, 3);
}

const NAME_KEY = /(^|_)nom($|_)/;
const ROOM_KEY = 'numero_chambre';

/**
 * Who and where, under the reference of a phone row: a list of guests (stays, reservations)
 * names its guest and room, which three narrow columns leave out. Empty for other lists.
 */
export function phoneSubline(def: ModuleDefinition): { name: string; room?: string } | null {
  const rest = def.colonnes.slice(1);
  const name = rest.find((k) => NAME_KEY.test(k) && fieldByKey(def, k)?.type === 'texte');
  if (!name) return null;
  return rest.includes(ROOM_KEY) ? { name, room: ROOM_KEY } : { name };
}

/** The text of that line for one record, the short room first so a narrow cell still shows it: "CH-101 · Jean Mabiala". */
export function phoneSublineText(line: { name: string; room?: string }, r: ModuleRecord): string {
  return [line.room ? valueText(r[line.room]).trim() : '', valueText(r[line.name]).trim()].filter((t) => t !== '').join(' · ');
}

export type CellAlign = 'left' | 'right' | 'center';

export function phoneAlign(field: FieldDefinition | undefined): CellAlign {
  if (!field) return 'left';
  if (field.type === 'entier' || isPhoneAmountColumn(field) || isAmountLike(field)) return 'right';
  if (field.type === 'statut' || field.type === 'date') return 'center';
  return 'left';
}
