// The day at a glance: arrivals, departures (late ones too), guests in house, reservations whose
// guest has not come, rooms free tonight and the cash desk's movements of the day per payment
// method. Pure: the caller passes the tables and the hotel date.
import { comparisonKey } from '../domain/checks';
import { MODES_PAIEMENT } from '../domain/modules/shared';
import { isIncoming } from '../domain/modules/caisse';
import { isActiveRecord, toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { ROOM_ORDER } from './board';
import { dayOf, type DayNumber } from './days';
import { readiness, type Readiness } from './rooms';
import {
  holdsNight,
  isActive,
  operational,
  readBookings,
  ROOM_MAINTENANCE,
  STAY_CLOSED,
  withRoomNames,
  type Occupation,
  type Unplaced,
} from './occupancy';

export interface FrontDeskTables {
  chambres: readonly ModuleRecord[];
  sejours: readonly ModuleRecord[];
  reservations: readonly ModuleRecord[];
  caisse: readonly ModuleRecord[];
}

export interface CashLine {
  mode: string;
  entrees: number;
  sorties: number;
  net: number;
  /** Movements counted on this line. */
  nb: number;
}

export interface TodayFigures {
  arrivees: Occupation[];
  /** Departures due today and late departures. */
  departs: Occupation[];
  /** Open stays past their planned departure ("Départ en retard"). */
  retards: Occupation[];
  enMaison: Occupation[];
  /** Reservations whose arrival day has passed without their guest ("Non présenté ?"). */
  nonPresentes: Occupation[];
  chambresLibres: ModuleRecord[];
  /** Bookings without a room that hold tonight: each takes one of the free rooms. */
  sansChambre: Occupation[];
  /** Free rooms tonight once the bookings without a room are placed. */
  libresCeSoir: number;
  /** Those free rooms, ready or still to clean. */
  preparation: Readiness;
  /** Bookings whose arrival cannot be read. */
  illisibles: Unplaced[];
  caisse: { lignes: CashLine[]; total: CashLine; mouvements: ModuleRecord[] };
}

const byRef = (a: Occupation, b: Occupation) => ROOM_ORDER.compare(a.room, b.room) || ROOM_ORDER.compare(a.ref, b.ref);

const isOpenStay = (o: Occupation) => o.kind === 'sejour' && o.statut !== STAY_CLOSED;

/**
 * The day's arrivals: reservations due today still waiting for their guest, and the night stays
 * beginning today — walk-ins, and reservations already turned into stays (counted once, as stays).
 */
export function arrivalsOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ
    .filter((o) => o.start === day && (o.kind === 'reservation' ? isActive(o) : !o.passage))
    .sort(byRef);
}

/** Open stays whose planned departure is `day` (a passage leaves on its own day), and late ones. */
export function departuresOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ.filter((o) => isOpenStay(o) && (o.plannedEnd === day || o.late)).sort(byRef);
}

/** Open stays past their planned departure (occupations read as of `day`). */
export function lateDeparturesOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ.filter((o) => isOpenStay(o) && o.plannedEnd < day).sort(byRef);
}

/** Open stays that began on or before `day` and leave on or after it, or are late. */
export function inHouseOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ.filter((o) => isOpenStay(o) && o.start <= day && (o.plannedEnd >= day || o.late)).sort(byRef);
}

/** Reservations still waiting whose arrival day is before `day`. */
export function noShowsOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ.filter((o) => o.kind === 'reservation' && isActive(o) && o.start < day).sort(byRef);
}

/** Rooms not in "Maintenance" whose night starting on `day` no active stay or reservation holds. */
export function freeRoomsOn(rooms: readonly ModuleRecord[], occ: readonly Occupation[], day: DayNumber): ModuleRecord[] {
  const taken = new Set<string>();
  for (const o of occ) if (isActive(o) && holdsNight(o, day)) taken.add(o.roomKey);
  return operational(rooms)
    .filter((r) => String(r.statut ?? '') !== ROOM_MAINTENANCE && !taken.has(comparisonKey(r.numero_chambre)))
    .sort((a, b) => ROOM_ORDER.compare(String(a.numero_chambre ?? ''), String(b.numero_chambre ?? '')));
}

/** Active bookings without a room holding the night that starts on `day`. */
export function unassignedOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ.filter((o) => o.roomKey === '' && isActive(o) && holdsNight(o, day)).sort(byRef);
}

function emptyLine(mode: string): CashLine {
  return { mode, entrees: 0, sorties: 0, net: 0, nb: 0 };
}

function addTo(line: CashLine, r: ModuleRecord): void {
  const amount = toNumber(r.montant_mvt);
  if (isIncoming(r)) line.entrees += amount;
  else line.sorties += amount;
  line.net = line.entrees - line.sorties;
  line.nb += 1;
}

/**
 * The cash desk's movements dated `day`, totalled per payment method (the six methods in their
 * usual order, then any other text met), with the cash desk's own direction rule. Movements
 * "En attente" or "À vérifier" are not money the desk can count on yet: they are handed back
 * apart (`aPart`) and stay out of the lines and the total. Training rows only with `training`.
 */
export function cashOn(
  caisse: readonly ModuleRecord[],
  day: DayNumber,
  training = false,
): TodayFigures['caisse'] & { aPart: ModuleRecord[] } {
  const pending: readonly string[] = ['En attente', 'À vérifier'];
  const mouvements: ModuleRecord[] = [];
  const aPart: ModuleRecord[] = [];
  for (const r of caisse) {
    if ((r.est_formation === true) !== training || !isActiveRecord(r) || dayOf(r.date_mvt) !== day) continue;
    (pending.includes(String(r.statut ?? '').trim()) ? aPart : mouvements).push(r);
  }
  const lines = new Map<string, CashLine>();
  const total = emptyLine('Total');
  for (const r of mouvements) {
    const mode = String(r.mode_paiement ?? '').trim() || 'Non précisé';
    let line = lines.get(mode);
    if (!line) lines.set(mode, (line = emptyLine(mode)));
    addTo(line, r);
    addTo(total, r);
  }
  const known: readonly string[] = MODES_PAIEMENT;
  const lignes = [...lines.values()].sort((a, b) => {
    const ia = known.indexOf(a.mode);
    const ib = known.indexOf(b.mode);
    return (ia < 0 ? known.length : ia) - (ib < 0 ? known.length : ib) || a.mode.localeCompare(b.mode, 'fr');
  });
  return { lignes, total, mouvements, aPart };
}

export function todayFigures(t: FrontDeskTables, day: DayNumber): TodayFigures {
  const bookings = readBookings(t.sejours, t.reservations, false, day);
  const occ = withRoomNames(bookings.occupations, operational(t.chambres));
  const chambresLibres = freeRoomsOn(t.chambres, occ, day);
  const sansChambre = unassignedOn(occ, day);
  return {
    arrivees: arrivalsOn(occ, day),
    departs: departuresOn(occ, day),
    retards: lateDeparturesOn(occ, day),
    enMaison: inHouseOn(occ, day),
    nonPresentes: noShowsOn(occ, day),
    chambresLibres,
    sansChambre,
    libresCeSoir: Math.max(0, chambresLibres.length - sansChambre.length),
    preparation: readiness(chambresLibres, sansChambre.length),
    illisibles: bookings.unplaced,
    caisse: cashOn(t.caisse, day),
  };
}
