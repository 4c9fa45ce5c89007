// Figures of a period, from the stays: occupancy rate, average night rate (ADR) and revenue per
// available room (RevPAR), with passages kept apart (they sell no night). A stay running over the
// period's edges counts only its nights inside, and its total in proportion.
//
// The rooms for sale on a night are those that existed that night (created on or before it) and
// were not out of order: a room in "Maintenance" now is out from its control date on, and a
// housekeeping record of a maintenance or a technical incident takes its room out on its day. A
// room a guest actually slept in was for sale that night whatever the records say, so the rate
// never passes 100 %; two stays on one room and night count once and are reported. The example
// records stay out once the hotel has real ones (see `figureTables`). A stay closed
// before its planned departure counts the nights up to the day it was closed; one still open past
// it, up to the hotel date.
import { comparisonKey } from '../domain/checks';
import { isActiveRecord, toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { dayOf, localToday, type DayNumber } from './days';
import { isActive, occupationsOf, operational, ROOM_MAINTENANCE, STAY_CLOSED, type Occupation } from './occupancy';

/** Housekeeping states and types that keep a room out of sale on their day. */
const OUT_OF_ORDER_STATUS = 'Incident technique';
const MAINTENANCE_TYPE = /maintenance/i;

/** Two stays holding one room on one night. */
export interface DoubleBooking {
  chambre: string;
  nuit: DayNumber;
  refs: string[];
}

export interface PeriodFigures {
  jours: number;
  /** Rooms for sale on at least one night of the period. */
  chambres: number;
  nuitsDisponibles: number;
  nuitsVendues: number;
  /** Sold / available, 0..1. */
  occupation: number;
  recetteNuitees: number;
  adr: number;
  revpar: number;
  passages: number;
  recettePassages: number;
  /** Rooms occupied each night of the period, in order. */
  parNuit: number[];
  /** Rooms for sale each night of the period. */
  disponiblesParNuit: number[];
  /** Passages on each day of the period. */
  passagesParJour: number[];
  doublesReservations: DoubleBooking[];
}

export interface PeriodSources {
  /** Housekeeping records (maintenance and technical incidents). */
  menage?: readonly ModuleRecord[];
  /** The hotel date: a stay still open past its planned departure has stayed until it. */
  today?: DayNumber;
  /** The reservations, only to tell whether the hotel has real records besides the examples. */
  reservations?: readonly ModuleRecord[];
}

export interface PeriodTables {
  chambres: readonly ModuleRecord[];
  sejours: readonly ModuleRecord[];
  reservations?: readonly ModuleRecord[];
  menage?: readonly ModuleRecord[];
}

const isExample = (r: ModuleRecord) => r.est_exemple === true;
const real = (rows: readonly ModuleRecord[] | undefined) => (rows ?? []).filter((r) => !isExample(r) && r.est_formation !== true);

/**
 * The tables the figures are drawn from. The example records illustrate a hotel until it has its
 * own: once a real room, stay, reservation or housekeeping record exists, the example bookings and
 * housekeeping leave the figures, and the example rooms leave them once the hotel has real rooms
 * (until then a real stay may still be in one, and a room it sleeps in must be counted for sale).
 */
export function figureTables<T extends PeriodTables>(t: T): T {
  const anyReal = [t.chambres, t.sejours, t.reservations, t.menage].some((rows) => real(rows).length > 0);
  if (!anyReal) return t;
  const keep = (rows: readonly ModuleRecord[]) => (rows.some(isExample) ? rows.filter((r) => !isExample(r)) : rows);
  return {
    ...t,
    chambres: real(t.chambres).length > 0 ? keep(t.chambres) : t.chambres,
    sejours: keep(t.sejours),
    ...(t.reservations ? { reservations: keep(t.reservations) } : {}),
    ...(t.menage ? { menage: keep(t.menage) } : {}),
  };
}

/** The local day of an ISO instant, or null. */
function dayOfInstant(iso: unknown): DayNumber | null {
  if (typeof iso !== 'string' || iso === '') return null;
  const t = Date.parse(iso);
  return Number.isFinite(t) ? localToday(new Date(t)) : null;
}

interface RoomForSale {
  key: string;
  /** First night it existed. */
  from: DayNumber;
  /** First night it is out of order "now" (Maintenance), or Infinity. */
  outFrom: number;
}

function roomsForSale(rooms: readonly ModuleRecord[]): RoomForSale[] {
  const out: RoomForSale[] = [];
  const seen = new Set<string>();
  for (const r of operational(rooms)) {
    const key = comparisonKey(r.numero_chambre);
    if (key === '' || seen.has(key)) continue;
    seen.add(key);
    const maintenance = String(r.statut ?? '').trim() === ROOM_MAINTENANCE;
    out.push({
      key,
      // Example rooms illustrate a hotel that was already running: they stand for every night of
      // their example stays, whenever they were loaded.
      from: r.est_exemple === true ? -Infinity : (dayOfInstant(r.cree_le) ?? -Infinity),
      outFrom: maintenance ? (dayOf(r.date_maj) ?? dayOfInstant(r.modifie_le) ?? -Infinity) : Infinity,
    });
  }
  return out;
}

/** Room key → days a housekeeping record keeps it out of sale. */
function outOfOrderDays(menage: readonly ModuleRecord[]): Map<string, Set<DayNumber>> {
  const out = new Map<string, Set<DayNumber>>();
  for (const r of operational(menage)) {
    if (!isActiveRecord(r)) continue;
    const incident = String(r.statut ?? '').trim() === OUT_OF_ORDER_STATUS || MAINTENANCE_TYPE.test(String(r.type_intervention ?? ''));
    const d = dayOf(r.date_menage);
    const key = comparisonKey(r.numero_chambre);
    if (!incident || d === null || key === '') continue;
    let days = out.get(key);
    if (!days) out.set(key, (days = new Set()));
    days.add(d);
  }
  return out;
}

/** The last night + 1 a stay really held: a stay closed early ends the day it was closed. */
export function nightsEnd(o: Occupation): DayNumber {
  if (o.kind !== 'sejour' || o.statut !== STAY_CLOSED) return o.end;
  const closedOn = dayOfInstant(o.record.modifie_le);
  if (closedOn === null || closedOn >= o.end) return o.end;
  return Math.max(o.start + 1, closedOn);
}

/** Rooms for sale and rooms held, night by night over [from, from + jours). */
function nightGrid(rooms: readonly ModuleRecord[], menage: readonly ModuleRecord[], held: readonly Occupation[], from: DayNumber, jours: number) {
  const forSale = roomsForSale(rooms);
  const out = outOfOrderDays(menage);
  const takenBy: Map<string, Occupation[]>[] = Array.from({ length: jours }, () => new Map());
  for (const o of held) {
    const last = Math.min(nightsEnd(o), from + jours);
    for (let d = Math.max(o.start, from); d < last; d++) {
      const night = takenBy[d - from];
      const list = night.get(o.roomKey);
      if (list) list.push(o);
      else night.set(o.roomKey, [o]);
    }
  }
  const disponibles: number[] = [];
  const occupees: number[] = [];
  const used = new Set<string>();
  for (let i = 0; i < jours; i++) {
    const d = from + i;
    const open = new Set<string>();
    for (const r of forSale) {
      if (r.from <= d && d < r.outFrom && !out.get(r.key)?.has(d)) open.add(r.key);
    }
    // A room slept in was for sale that night.
    for (const key of takenBy[i].keys()) open.add(key);
    for (const key of open) used.add(key);
    disponibles.push(open.size);
    occupees.push(takenBy[i].size);
  }
  return { disponibles, occupees, takenBy, chambres: used.size };
}

/** The period [from, to], both days included; `to` before `from` is an empty period. */
export function periodFigures(
  rooms: readonly ModuleRecord[],
  stays: readonly ModuleRecord[],
  from: DayNumber,
  to: DayNumber,
  sources: PeriodSources = {},
): PeriodFigures {
  let menage: readonly ModuleRecord[] | undefined;
  ({ chambres: rooms, sejours: stays, menage } = figureTables({ chambres: rooms, sejours: stays, reservations: sources.reservations, menage: sources.menage }));
  const jours = Math.max(0, to - from + 1);
  const passagesParJour = new Array<number>(jours).fill(0);
  const nights: Occupation[] = [];
  let recetteNuitees = 0;
  let passages = 0;
  let recettePassages = 0;
  for (const o of occupationsOf(stays, [], false, sources.today)) {
    const total = toNumber(o.record.montant_total);
    if (o.passage) {
      if (o.start >= from && o.start <= to) {
        passages += 1;
        recettePassages += total;
        passagesParJour[o.start - from] += 1;
      }
      continue;
    }
    const end = nightsEnd(o);
    const first = Math.max(o.start, from);
    const last = Math.min(end, to + 1); // exclusive
    if (last <= first) continue;
    nights.push(o);
    recetteNuitees += (total * (last - first)) / (end - o.start);
  }
  const grid = nightGrid(rooms, menage ?? [], nights, from, jours);
  const doublesReservations: DoubleBooking[] = [];
  grid.takenBy.forEach((night, i) => {
    for (const list of night.values()) {
      if (list.length > 1) doublesReservations.push({ chambre: list[0].room, nuit: from + i, refs: list.map((o) => o.ref) });
    }
  });
  const nuitsVendues = grid.occupees.reduce((s, n) => s + n, 0);
  const nuitsDisponibles = grid.disponibles.reduce((s, n) => s + n, 0);
  return {
    jours,
    chambres: grid.chambres,
    nuitsDisponibles,
    nuitsVendues,
    occupation: nuitsDisponibles > 0 ? nuitsVendues / nuitsDisponibles : 0,
    recetteNuitees,
    adr: nuitsVendues > 0 ? recetteNuitees / nuitsVendues : 0,
    revpar: nuitsDisponibles > 0 ? recetteNuitees / nuitsDisponibles : 0,
    passages,
    recettePassages,
    parNuit: grid.occupees,
    disponiblesParNuit: grid.disponibles,
    passagesParJour,
    doublesReservations,
  };
}

export interface Forecast {
  from: DayNumber;
  /** Rooms booked (stays not closed, reservations still standing) each night. */
  parNuit: number[];
  disponiblesParNuit: number[];
}

/** Booked nights of the `jours` nights from `today` on, from stays still open and standing reservations. */
export function forecast(
  rooms: readonly ModuleRecord[],
  stays: readonly ModuleRecord[],
  reservations: readonly ModuleRecord[],
  today: DayNumber,
  jours = 30,
  sources: PeriodSources = {},
): Forecast {
  const t = figureTables({ chambres: rooms, sejours: stays, reservations, menage: sources.menage ?? [] });
  const held = occupationsOf(t.sejours, t.reservations, false, today).filter((o) => !o.passage && isActive(o) && o.end > today);
  const grid = nightGrid(t.chambres, t.menage, held, today, jours);
  return { from: today, parNuit: grid.occupees, disponiblesParNuit: grid.disponibles };
}
