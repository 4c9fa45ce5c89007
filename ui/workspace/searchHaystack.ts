// The search texts of one ordered list laid end to end in a single string, with where each row
// starts: a keystroke then runs the engine's own substring search over the whole list, jumping
// from one occurrence to the next, instead of one lookup and one search per row. One list is
// kept at a time (the one being searched).
import type { ModuleRecord } from '../domain/types';

// Telephone numbers are written with any spacing ("06 512 48 30", "065124830", "06512 4830"):
// a value made of digits and separators is also searched without its spaces, and so is a query
// made of digits and spaces, so that any spacing typed finds any spacing stored.
const SPACES = /\s+/g;
const HAS_SPACE = /\s/;
const DIGITS_AND_SPACES = /^[+\d][\d\s]*\d$/;
const SPACED_NUMBER = /^[+(]?\d[\d\s().\-/]*\d$/;

/** The spaceless form of a spaced number (a telephone, a grouped amount) to search as well; null otherwise. */
export function compactNumberForm(value: string): string | null {
  if (!HAS_SPACE.test(value) || !SPACED_NUMBER.test(value)) return null;
  return value.replace(SPACES, '');
}

/** A query of digits and spaces is searched without its spaces; any other query as typed. */
export function searchQueryForm(q: string): string {
  return DIGITS_AND_SPACES.test(q) ? q.replace(SPACES, '') : q;
}

/** Between two rows. A query holding it is searched row by row instead (see `canSearch`). */
const SEPARATOR = '\u0000';

export interface Haystack {
  list: readonly ModuleRecord[];
  text: string;
  /** Where row i starts in `text`; `starts[list.length]` is past the end. */
  starts: Int32Array;
}

let last: Haystack | null = null;
/** A haystack being built in slices while the browser is idle. */
let pending: { list: readonly ModuleRecord[]; parts: string[]; starts: Int32Array; next: number; at: number } | null = null;

/**
 * Builds the haystack of `list` for about `budgetMs`, continuing where the last call on the same
 * list stopped; true once it is ready.
 */
export function prepareHaystack(list: readonly ModuleRecord[], textOf: (r: ModuleRecord) => string, budgetMs = Infinity): boolean {
  if (last?.list === list) return true;
  if (pending?.list !== list) pending = { list, parts: new Array<string>(list.length), starts: new Int32Array(list.length + 1), next: 0, at: 0 };
  const p = pending;
  const until = budgetMs === Infinity ? Infinity : performance.now() + budgetMs;
  for (; p.next < list.length; p.next++) {
    const i = p.next;
    p.parts[i] = textOf(list[i]);
    p.starts[i] = p.at;
    p.at += p.parts[i].length + 1;
    if ((i & 255) === 255 && performance.now() > until) {
      p.next++;
      return false;
    }
  }
  p.starts[list.length] = p.at;
  last = { list, text: p.parts.join(SEPARATOR), starts: p.starts };
  pending = null;
  return true;
}

export function haystackOf(list: readonly ModuleRecord[], textOf: (r: ModuleRecord) => string): Haystack {
  prepareHaystack(list, textOf);
  return last!;
}

/** Whether `positionsHolding` may search for `q`: a match can then never run over two rows. */
export function canSearch(q: string): boolean {
  return q !== '' && !q.includes(SEPARATOR);
}

/**
 * Positions, in order, of the rows whose text holds `q`, among `within` (positions in order;
 * null for every row).
 */
export function positionsHolding(h: Haystack, q: string, within: Int32Array | null): number[] {
  const out: number[] = [];
  const { text, starts } = h;
  const n = within ? within.length : h.list.length;
  const row = (j: number) => (within ? within[j] : j);
  let j = 0;
  while (j < n) {
    const at = text.indexOf(q, starts[row(j)]);
    if (at === -1) break;
    // Rows ending before the occurrence hold none (it is the first one after their start).
    while (j < n && starts[row(j) + 1] <= at) j++;
    if (j === n) break;
    if (starts[row(j)] <= at) out.push(row(j++));
  }
  return out;
}
