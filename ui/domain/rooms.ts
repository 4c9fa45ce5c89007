// Which rooms exist, as a stay or a reservation names them: the number of a room of "Chambres et
// tarifs" (case and spaces ignored, training rows with training rooms, example rooms counted like
// any other). Here so that the forms and the CSV import refuse the same numbers with the same
// words. Pure.
import { sejours } from './modules/sejours';
import { reservations } from './modules/reservations';
import { comparisonKey } from './checks';
import { inMode } from './records';
import type { ModuleRecord } from './types';

/** One collator for every sort of room numbers ("CH-9" before "CH-10"). */
export const ROOM_ORDER = new Intl.Collator('fr', { numeric: true, sensitivity: 'base' });

/** The field that names a room, in the tables whose records must name an existing one. */
export const ROOM_FIELD = 'numero_chambre';
export const ROOM_NAMING_TABLES: readonly string[] = [sejours.table, reservations.table];

/** Room numbers shown in full in a refusal; a longer list ends with how many there are. */
const LISTED = 40;

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

/** The operational (or training) room with this number, if any (case and spaces ignored). */
export function findRoom(rooms: readonly ModuleRecord[], numero: unknown, training = false): ModuleRecord | undefined {
  const key = comparisonKey(numero);
  if (key === '') return undefined;
  return rooms.find((r) => inMode(r, training) && comparisonKey(r.numero_chambre) === key);
}

/** The room numbers of one mode, once each, in number order. */
export function roomNumbers(rooms: readonly ModuleRecord[], training = false): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const r of rooms) {
    const key = comparisonKey(r.numero_chambre);
    if (!inMode(r, training) || key === '' || seen.has(key)) continue;
    seen.add(key);
    out.push(text(r.numero_chambre));
  }
  return out.sort((a, b) => ROOM_ORDER.compare(a, b));
}

/**
 * Why a stay or a reservation may not name this room, or null: a number no room of this mode has
 * is refused with the rooms to choose from, the likeliest first ("101" for "CH-101"). An empty
 * number is the required-field check's business.
 */
export function unknownRoomRefusal(numero: unknown, rooms: readonly ModuleRecord[], training = false): string | null {
  const typed = text(numero);
  if (typed === '' || findRoom(rooms, typed, training)) return null;
  const all = roomNumbers(rooms, training);
  const head = `La chambre « ${typed} » n'existe pas dans Chambres et tarifs`;
  if (all.length === 0) return `${head}, qui ne compte encore aucune chambre : créez d'abord la chambre.`;
  const key = comparisonKey(typed);
  const close = all.filter((n) => comparisonKey(n).includes(key));
  const listed = all.length > LISTED ? `${all.slice(0, LISTED).join(', ')}… (${all.length} chambres)` : all.join(', ');
  const hint = close.length > 0 && close.length <= 3 ? ` Vouliez-vous dire ${close.join(' ou ')} ?` : '';
  return `${head}.${hint} Chambres : ${listed}.`;
}
