// The room board as data: one row per room, one column per day, one bar per stay or
// reservation. Geometry is in column units from the first day shown: a bar runs from the middle
// of its arrival day to the middle of its departure day (so a departure and an arrival share a
// cell without touching), a passage sits inside its own day. Bookings without a room have a line
// of their own ("Sans chambre"), so that none is left off the board.
import { comparisonKey } from '../domain/checks';
import { ROOM_ORDER } from '../domain/rooms';
import type { ModuleRecord } from '../domain/types';
import { dayText, type DayNumber } from './days';
import { expectedAmount } from './reservationAmount';
import { isActive, operational, type Occupation, type Unplaced } from './occupancy';

export interface BoardBar {
  occupation: Occupation;
  /** Left and right edges in columns from the first day shown, clipped to the window. */
  left: number;
  right: number;
  /** The bar goes on before / after the window. */
  suiteAvant: boolean;
  suiteApres: boolean;
  /** Line inside the row, from 0, when bars of the same row would cover each other. */
  lane: number;
  /** Class naming kind and status, for the colour. */
  tone: string;
}

/** Key and label of the line of bookings that name no room. */
export const UNASSIGNED_KEY = '';
export const UNASSIGNED_LABEL = 'Sans chambre';

export interface BoardRow {
  /** The room's comparison key; '' for the line of bookings without a room. */
  key: string;
  label: string;
  /** The room record; absent for a room number found only in stays or reservations. */
  room?: ModuleRecord;
  statut: string;
  bars: BoardBar[];
  lanes: number;
}

export interface BoardModel {
  from: DayNumber;
  days: DayNumber[];
  rows: BoardRow[];
}

const PASSAGE_INSET = 0.2;

const slugs = new Map<string, string>();

/** Lower-case ASCII slug of a status, for class names ("Arrhes reçues" → "arrhes-recues"). */
export function slug(text: string): string {
  let s = slugs.get(text);
  if (s === undefined) slugs.set(text, (s = makeSlug(text)));
  return s;
}

function makeSlug(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-|-$/g, '');
}

export function barTone(o: Occupation): string {
  const extra = `${o.passage ? ' fd-passage' : ''}${o.late ? ' fd-retard' : ''}${o.dateError ? ' fd-date-erreur' : ''}`;
  return `fd-${o.kind} fd-st-${slug(o.statut) || 'vide'}${extra}`;
}

/**
 * Whether the board draws this occupation: reservations cancelled, turned into stays or whose
 * guest never came hold nothing and are not drawn; stays are, closed ones too.
 */
export function drawn(o: Occupation): boolean {
  return o.kind === 'sejour' || isActive(o);
}

/** Occupations grouped by room key, built once per load; each week is then cheap to lay out. */
export function indexByRoom(occ: readonly Occupation[]): Map<string, Occupation[]> {
  const map = new Map<string, Occupation[]>();
  for (const o of occ) {
    if (!drawn(o)) continue;
    let list = map.get(o.roomKey);
    if (!list) map.set(o.roomKey, (list = []));
    list.push(o);
  }
  for (const list of map.values()) list.sort((a, b) => a.start - b.start || a.end - b.end);
  return map;
}

/** Bar of one occupation in the window [from, from + count), or null when it falls outside. */
export function placeBar(o: Occupation, from: DayNumber, count: number): Omit<BoardBar, 'lane'> | null {
  const rawLeft = o.passage ? o.start - from + PASSAGE_INSET : o.start - from + 0.5;
  const rawRight = o.passage ? o.start - from + 1 - PASSAGE_INSET : o.end - from + 0.5;
  if (rawRight <= 0 || rawLeft >= count) return null;
  return {
    occupation: o,
    left: Math.max(0, rawLeft),
    right: Math.min(count, rawRight),
    suiteAvant: rawLeft < 0,
    suiteApres: rawRight > count,
    tone: barTone(o),
  };
}

/** Bars of one row with their lanes: each bar takes the first lane free at its left edge. */
export function layRow(occ: readonly Occupation[], from: DayNumber, count: number): { bars: BoardBar[]; lanes: number } {
  const bars: BoardBar[] = [];
  const laneEnds: number[] = [];
  const placed = occ.map((o) => placeBar(o, from, count)).filter((b): b is Omit<BoardBar, 'lane'> => b !== null);
  placed.sort((a, b) => a.left - b.left || a.right - b.right);
  for (const b of placed) {
    let lane = laneEnds.findIndex((end) => end <= b.left + 1e-9);
    if (lane < 0) lane = laneEnds.push(b.right) - 1;
    else laneEnds[lane] = b.right;
    bars.push({ ...b, lane });
  }
  return { bars, lanes: Math.max(1, laneEnds.length) };
}

// One collator for every sort: building one per comparison costs more than the sort itself.
export { ROOM_ORDER };
const byRoomNumber = (a: string, b: string) => ROOM_ORDER.compare(a, b);

/**
 * Rows of the board: every operational room in number order, then any room number that only
 * stays or reservations name (so a mistyped number still shows up, flagged), then the bookings
 * without a room.
 */
export function boardRows(rooms: readonly ModuleRecord[], index: ReadonlyMap<string, readonly Occupation[]>): Omit<BoardRow, 'bars' | 'lanes'>[] {
  const rows: Omit<BoardRow, 'bars' | 'lanes'>[] = [];
  const seen = new Set<string>();
  const sorted = [...operational(rooms)].sort((a, b) => byRoomNumber(String(a.numero_chambre ?? ''), String(b.numero_chambre ?? '')));
  for (const r of sorted) {
    const key = comparisonKey(r.numero_chambre);
    if (key === '' || seen.has(key)) continue;
    seen.add(key);
    rows.push({ key, label: String(r.numero_chambre).trim(), room: r, statut: String(r.statut ?? '') });
  }
  const orphans: Omit<BoardRow, 'bars' | 'lanes'>[] = [];
  for (const [key, list] of index) if (key !== UNASSIGNED_KEY && !seen.has(key)) orphans.push({ key, label: list[0].room, statut: '' });
  orphans.sort((a, b) => byRoomNumber(a.label, b.label));
  const unassigned = index.has(UNASSIGNED_KEY) ? [{ key: UNASSIGNED_KEY, label: UNASSIGNED_LABEL, statut: '' }] : [];
  return rows.concat(orphans, unassigned);
}

export function boardModel(
  rows: readonly Omit<BoardRow, 'bars' | 'lanes'>[],
  index: ReadonlyMap<string, readonly Occupation[]>,
  from: DayNumber,
  count: number,
): BoardModel {
  const days = Array.from({ length: count }, (_, i) => from + i);
  return {
    from,
    days,
    rows: rows.map((row) => ({ ...row, ...layRow(index.get(row.key) ?? [], from, count) })),
  };
}

/**
 * The new reservation an empty day of a room proposes: that room, one night from that day, and
 * with the room's record its night rate as the expected amount.
 */
export function newReservationValues(room: string, day: DayNumber, record?: ModuleRecord): Record<string, unknown> {
  const values: Record<string, unknown> = { numero_chambre: room, date_arrivee: dayText(day), date_depart: dayText(day + 1) };
  const amount = expectedAmount(values, record);
  if (amount !== null) values.montant_attendu = amount;
  return values;
}

/** A booking whose dates the board cannot draw as typed. */
export interface DateError {
  kind: Occupation['kind'];
  record: ModuleRecord;
  ref: string;
  room: string;
  message: string;
  /** Drawn anyway (on its arrival night) or not at all (its arrival cannot be read). */
  drawn: boolean;
}

/** Every booking whose dates cannot be read as typed, the ones the grid cannot place first. */
export function dateErrors(unplaced: readonly Unplaced[], occ: readonly Occupation[]): DateError[] {
  return [
    ...unplaced.map((u) => ({ kind: u.kind, record: u.record, ref: u.ref, room: u.room, message: u.dateError, drawn: false })),
    ...occ.filter((o) => o.dateError).map((o) => ({ kind: o.kind, record: o.record, ref: o.ref, room: o.room, message: o.dateError, drawn: true })),
  ];
}
