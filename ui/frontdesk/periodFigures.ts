// Figures of a period, from the stays: occupancy rate, average night rate (ADR) and revenue per
// available room (RevPAR), with passages kept apart (they sell no night). A stay running over the
// period's edges counts only its nights inside, and its total in proportion.
import { toNumber } from '../domain/records';
import type { ModuleRecord } from '../domain/types';
import type { DayNumber } from './days';
import { occupationsOf, operational } from './occupancy';

export interface PeriodFigures {
  jours: number;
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
}

/** The period [from, to], both days included; `to` before `from` is an empty period. */
export function periodFigures(rooms: readonly ModuleRecord[], stays: readonly ModuleRecord[], from: DayNumber, to: DayNumber): PeriodFigures {
  const jours = Math.max(0, to - from + 1);
  const chambres = operational(rooms).length;
  const parNuit = new Array<number>(jours).fill(0);
  let nuitsVendues = 0;
  let recetteNuitees = 0;
  let passages = 0;
  let recettePassages = 0;
  for (const o of occupationsOf(stays, [])) {
    const total = toNumber(o.record.montant_total);
    if (o.passage) {
      if (o.start >= from && o.start <= to) {
        passages += 1;
        recettePassages += total;
      }
      continue;
    }
    const first = Math.max(o.start, from);
    const last = Math.min(o.end, to + 1); // exclusive
    if (last <= first) continue;
    for (let d = first; d < last; d++) parNuit[d - from] += 1;
    nuitsVendues += last - first;
    recetteNuitees += (total * (last - first)) / (o.end - o.start);
  }
  const nuitsDisponibles = chambres * jours;
  return {
    jours,
    chambres,
    nuitsDisponibles,
    nuitsVendues,
    occupation: nuitsDisponibles > 0 ? nuitsVendues / nuitsDisponibles : 0,
    recetteNuitees,
    adr: nuitsVendues > 0 ? recetteNuitees / nuitsVendues : 0,
    revpar: nuitsDisponibles > 0 ? recetteNuitees / nuitsDisponibles : 0,
    passages,
    recettePassages,
    parNuit,
  };
}
