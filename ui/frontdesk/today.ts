// The day at a glance: arrivals, departures, guests in house, rooms free tonight and the cash
// desk's movements of the day per payment method. Pure: the caller passes the tables and today.
import { comparisonKey } from '../domain/checks';
import { MODES_PAIEMENT } from '../domain/modules/shared';
import { isIncoming } from '../domain/modules/caisse';
import { isActiveRecord, toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import { ROOM_ORDER } from './board';
import { dayOf, type DayNumber } from './days';
import {
  holdsNight,
  isActive,
  occupationsOf,
  operational,
  RESA_CANCELLED,
  ROOM_MAINTENANCE,
  STAY_CLOSED,
  type Occupation,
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
  departs: Occupation[];
  enMaison: Occupation[];
  chambresLibres: ModuleRecord[];
  caisse: { lignes: CashLine[]; total: CashLine; mouvements: ModuleRecord[] };
}

const byRef = (a: Occupation, b: Occupation) => ROOM_ORDER.compare(a.room, b.room) || ROOM_ORDER.compare(a.ref, b.ref);

/** Reservations not cancelled whose arrival is `day`. */
export function arrivalsOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ.filter((o) => o.kind === 'reservation' && o.statut !== RESA_CANCELLED && o.start === day).sort(byRef);
}

/** Stays not closed whose departure date is `day` (a passage leaves on its own day). */
export function departuresOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ
    .filter((o) => o.kind === 'sejour' && o.statut !== STAY_CLOSED && dayOf(o.record.date_depart) === day)
    .sort(byRef);
}

/** Stays not closed that began on or before `day` and end on or after it. */
export function inHouseOn(occ: readonly Occupation[], day: DayNumber): Occupation[] {
  return occ
    .filter((o) => {
      if (o.kind !== 'sejour' || o.statut === STAY_CLOSED || o.start > day) return false;
      const leaves = dayOf(o.record.date_depart);
      return leaves === null ? o.start === day : leaves >= day;
    })
    .sort(byRef);
}

/** Rooms not in "Maintenance" whose night starting on `day` no active stay or reservation holds. */
export function freeRoomsOn(rooms: readonly ModuleRecord[], occ: readonly Occupation[], day: DayNumber): ModuleRecord[] {
  const taken = new Set<string>();
  for (const o of occ) if (isActive(o) && holdsNight(o, day)) taken.add(o.roomKey);
  return operational(rooms)
    .filter((r) => String(r.statut ?? '') !== ROOM_MAINTENANCE && !taken.has(comparisonKey(r.numero_chambre)))
    .sort((a, b) => ROOM_ORDER.compare(String(a.numero_chambre ?? ''), String(b.numero_chambre ?? '')));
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
 * apart (`aPart`) and stay out of the lines and the total. Training rows only with `formation`.
 */
export function cashOn(
  caisse: readonly ModuleRecord[],
  day: DayNumber,
  formation = false,
): TodayFigures['caisse'] & { aPart: ModuleRecord[] } {
  const pending: readonly string[] = ['En attente', 'À vérifier'];
  const mouvements: ModuleRecord[] = [];
  const aPart: ModuleRecord[] = [];
  for (const r of caisse) {
    if ((r.est_formation === true) !== formation || !isActiveRecord(r) || dayOf(r.date_mvt) !== day) continue;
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
  const occ = occupationsOf(t.sejours, t.reservations);
  return {
    arrivees: arrivalsOn(occ, day),
    departs: departuresOn(occ, day),
    enMaison: inHouseOn(occ, day),
    chambresLibres: freeRoomsOn(t.chambres, occ, day),
    caisse: cashOn(t.caisse, day),
  };
}
