// The daily cash close ("Clôture de caisse"). The drawer opens the day with a float ("Fond de
// caisse", by default the cash counted at the previous close); the cash expected is that float
// plus the cash in minus the cash out of the day's validated movements. Movements "En attente"
// or "À vérifier" are listed apart, stay out of every figure and keep their status. Each payment
// method is counted against what it should hold; on confirmation the validated movements turn
// "Clôturé", the close is kept and journaled, all in one transaction. Afterwards an operator may
// no longer change that day's movements nor add one on that day; the owner and managers still
// may (the close then shows itself modified after closing, with the new expected cash), and may
// reopen the day with a reason. Training closes work on training rows and are kept apart.
// This file holds what the workspace and the dashboard need; closing and reopening live in
// cashCloseActions.ts, loaded with the close screen.
import { CASH_STATUS } from '../domain/statuses';
import { permissionsFor } from '../access/roles';
import type { ModuleRecord } from '../domain/types';
import { isIncoming } from '../domain/modules/caisse';
import { toNumber } from '../domain/records';
import { CLOSES_KEY, isRemoteSource, readPublished, readStoredCloses } from '../store/source';
import { dayOf, type DayNumber } from './days';
import { CAISSE, STAY_CLOSED } from './occupancy';
import { cashOn, type CashLine } from './today';

export { CLOSES_KEY };
export const CLOSE_ACTION = 'CLOTURE_CAISSE';
export const REOPEN_ACTION = 'REOUVERTURE_CAISSE';
export const CASH_MODE = 'Espèces';
export const MOVEMENT_CLOSED = CASH_STATUS.closed;
export const MOVEMENT_VALIDATED = CASH_STATUS.validated;
export const MOBILE_MONEY: readonly string[] = ['MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave'];
export const TRANSFER_MODE = 'Virement';

/** One payment method counted at the close. */
export interface ModeCount {
  mode: string;
  /** What the method should hold: for cash the float plus the day's net cash. */
  attendu: number;
  compte: number;
  ecart: number;
}

export interface CashClose {
  jour: string;
  le: string;
  par: string;
  /** The opening float; absent from closes kept before it was asked (read as 0). */
  fond?: number;
  entrees: number;
  sorties: number;
  net: number;
  especesAttendues: number;
  especesComptees: number;
  ecart: number;
  mouvements: number;
  /** Every method counted, cash first. */
  comptages?: ModeCount[];
  /** Movements "En attente" or "À vérifier" left out. */
  enAttente?: number;
  /** The movements this close turned "Clôturé" (a reopening turns back these only). */
  ids?: string[];
}

export interface CloseFigures {
  lignes: CashLine[];
  total: CashLine;
  fond: number;
  especesEntrees: number;
  especesSorties: number;
  /** Float + cash in − cash out of the validated movements. */
  especesAttendues: number;
  /** The validated (or already closed) movements counted. */
  mouvements: ModuleRecord[];
  /** "En attente" and "À vérifier": listed apart, counted nowhere. */
  aPart: ModuleRecord[];
}

export function closeFigures(caisse: readonly ModuleRecord[], day: DayNumber, fond = 0, training = false): CloseFigures {
  const c = cashOn(caisse, day, training);
  let especesEntrees = 0;
  let especesSorties = 0;
  for (const r of c.mouvements) {
    if (String(r.mode_paiement ?? '').trim() !== CASH_MODE) continue;
    if (isIncoming(r)) especesEntrees += toNumber(r.montant_mvt);
    else especesSorties += toNumber(r.montant_mvt);
  }
  return {
    lignes: c.lignes,
    total: c.total,
    fond,
    especesEntrees,
    especesSorties,
    especesAttendues: fond + especesEntrees - especesSorties,
    mouvements: c.mouvements,
    aPart: c.aPart,
  };
}

/** The float the day opens with: the cash counted at the latest close before it, or 0. */
export function carriedFloat(closes: readonly CashClose[], day: DayNumber): { fond: number; depuis: string | null } {
  let best: CashClose | null = null;
  let bestDay = -Infinity;
  for (const c of closes) {
    const d = dayOf(c.jour);
    if (d !== null && d < day && d > bestDay) {
      best = c;
      bestDay = d;
    }
  }
  return best ? { fond: toNumber(best.especesComptees), depuis: best.jour } : { fond: 0, depuis: null };
}

/**
 * The closes of the hotel's books kept on the principal device (on a phone, the list it last
 * published), or with `training` the training closes of this device.
 */
export async function readCloses(training = false): Promise<CashClose[]> {
  if (!training && isRemoteSource()) {
    const v = readPublished(CLOSES_KEY);
    return Array.isArray(v) ? (v as CashClose[]) : [];
  }
  return (await readStoredCloses(training)) as unknown as CashClose[];
}

export function closeOf(closes: readonly CashClose[], jour: unknown): CashClose | undefined {
  const d = dayOf(jour);
  return d === null ? undefined : closes.find((c) => dayOf(c.jour) === d);
}

export function isDayClosed(closes: readonly CashClose[], jour: unknown): boolean {
  return closeOf(closes, jour) !== undefined;
}

/** The money of a day by where it is: the drawer (float + net cash), the wallets, the transfers. */
export interface DrawerFigures {
  fond: number;
  especes: number;
  mobileMoney: number;
  virements: number;
  /** Net of methods that are none of those ("Non précisé", other text). */
  autres: number;
  enAttente: number;
}

export function drawerOfDay(caisse: readonly ModuleRecord[], closes: readonly CashClose[], day: DayNumber): DrawerFigures {
  const closed = closes.find((c) => dayOf(c.jour) === day);
  const fond = closed ? toNumber(closed.fond) : carriedFloat(closes, day).fond;
  const f = closeFigures(caisse, day, fond);
  const out: DrawerFigures = { fond, especes: f.especesAttendues, mobileMoney: 0, virements: 0, autres: 0, enAttente: f.aPart.length };
  for (const l of f.lignes) {
    if (l.mode === CASH_MODE) continue;
    if (MOBILE_MONEY.includes(l.mode)) out.mobileMoney += l.net;
    else if (l.mode === TRANSFER_MODE) out.virements += l.net;
    else out.autres += l.net;
  }
  return out;
}

export const MSG_CLOSED_MOVEMENT = 'Mouvement de caisse clôturé : seul un gérant ou le propriétaire peut le modifier.';
export const MSG_CLOSED_DAY = (jour: string) => `La caisse du ${jour} est clôturée : seul un gérant ou le propriétaire peut y ajouter ou modifier un mouvement.`;

/** A movement sealed by a close, held against this role (one that may not delete: operators). */
export function isSealedFor(table: string, role: string, stored: Readonly<Record<string, unknown>> | undefined): boolean {
  return table === CAISSE && !permissionsFor(role).canDelete && String(stored?.statut ?? '') === MOVEMENT_CLOSED;
}

/**
 * Why this role may not write this cash movement, or null. Only roles that may not delete
 * (operators) are held back; `stored` is the movement as it was before the edit.
 */
export function closedRefusal(
  table: string,
  role: string,
  record: Readonly<Record<string, unknown>>,
  stored: Readonly<Record<string, unknown>> | undefined,
  closes: readonly CashClose[],
): string | null {
  if (table !== CAISSE || permissionsFor(role).canDelete) return null;
  if (isSealedFor(table, role, stored)) return MSG_CLOSED_MOVEMENT;
  for (const d of [stored?.date_mvt, record.date_mvt]) if (isDayClosed(closes, d)) return MSG_CLOSED_DAY(String(d));
  return null;
}
