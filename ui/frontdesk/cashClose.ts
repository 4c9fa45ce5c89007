// The daily cash close ("Clôture de caisse"). The drawer opens the day with a float ("Fond de
// caisse", by default the cash counted at the previous close); the cash expected is that float
// plus the cash in minus the cash out of the day's validated movements. Movements "En attente"
// or "À vérifier" are listed apart, stay out of every figure and keep their status. Each payment
// method is counted against what it should hold; on confirmation the validated movements turn
// "Clôturé", the close is kept and journaled, all in one transaction. Afterwards an operator may
// no longer change that day's movements nor add one on that day; the owner and managers still
// may (the close then shows itself modified after closing, with the new expected cash), and may
// reopen the day with a reason. Training closes work on training rows and are kept apart.
import { permissionsFor } from '../access/roles';
import { MODES_PAIEMENT } from '../domain/modules/shared';
import type { ModuleRecord } from '../domain/types';
import { isIncoming } from '../domain/modules/caisse';
import { toNumber } from '../domain/records';
import { CLOSES_KEY, isRemoteSource, readPublished, readRows, readStoredCloses, writeDayClose, type DayCloseOutcome } from '../store/source';
import { dayOf, dayText, localToday, type DayNumber } from './days';
import { CAISSE, STAY_CLOSED } from './occupancy';
import { cashOn, type CashLine } from './today';

export { CLOSES_KEY };
export const CLOSE_ACTION = 'CLOTURE_CAISSE';
export const REOPEN_ACTION = 'REOUVERTURE_CAISSE';
export const CASH_MODE = 'Espèces';
export const MOVEMENT_CLOSED = STAY_CLOSED; // "Clôturé", the cash desk's own status too
export const MOVEMENT_VALIDATED = 'Validé';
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

export function closeFigures(caisse: readonly ModuleRecord[], day: DayNumber, fond = 0, formation = false): CloseFigures {
  const c = cashOn(caisse, day, formation);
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

/** What each method should hold: the six usual ones, then any other met that day; cash holds the float too. */
export function expectedByMode(f: CloseFigures): { mode: string; attendu: number }[] {
  const modes: string[] = [...MODES_PAIEMENT];
  for (const l of f.lignes) if (!modes.includes(l.mode)) modes.push(l.mode);
  return modes.map((mode) => ({ mode, attendu: mode === CASH_MODE ? f.especesAttendues : (f.lignes.find((l) => l.mode === mode)?.net ?? 0) }));
}

/** Counted minus expected: negative when money is missing. */
export function difference(counted: number, expected: number): number {
  return counted - expected;
}

/** The counts typed, against what each method should hold (methods not typed are left out). */
export function countsOf(f: CloseFigures, typed: Readonly<Record<string, number>>): ModeCount[] {
  return expectedByMode(f)
    .filter((e) => typeof typed[e.mode] === 'number' && Number.isFinite(typed[e.mode]))
    .map((e) => ({ mode: e.mode, attendu: e.attendu, compte: typed[e.mode], ecart: difference(typed[e.mode], e.attendu) }));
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

export function journalDetails(c: CashClose): string {
  const parts = [
    `fond=${c.fond ?? 0}`,
    `entrees=${c.entrees}`,
    `sorties=${c.sorties}`,
    `net=${c.net}`,
    `especes_attendues=${c.especesAttendues}`,
    `especes_comptees=${c.especesComptees}`,
    `ecart=${c.ecart}`,
    `mouvements=${c.mouvements}`,
    `en_attente=${c.enAttente ?? 0}`,
  ];
  for (const m of c.comptages ?? []) if (m.mode !== CASH_MODE) parts.push(`${m.mode}=${m.compte}/${m.attendu}`);
  return parts.join(';');
}

/**
 * The closes of the hotel's books kept on the principal device (on a phone, the list it last
 * published), or with `formation` the training closes of this device.
 */
export async function readCloses(formation = false): Promise<CashClose[]> {
  if (!formation && isRemoteSource()) {
    const v = readPublished(CLOSES_KEY);
    return Array.isArray(v) ? (v as CashClose[]) : [];
  }
  return (await readStoredCloses(formation)) as unknown as CashClose[];
}

export function closeOf(closes: readonly CashClose[], jour: unknown): CashClose | undefined {
  const d = dayOf(jour);
  return d === null ? undefined : closes.find((c) => dayOf(c.jour) === d);
}

export function isDayClosed(closes: readonly CashClose[], jour: unknown): boolean {
  return closeOf(closes, jour) !== undefined;
}

/**
 * A closed day whose movements no longer give the figures confirmed (a manager added or changed
 * one since): the cash expected now and the difference it makes with the cash counted; null
 * while the close still holds.
 */
export function changedSinceClose(close: CashClose, caisse: readonly ModuleRecord[], formation = false): { especesAttendues: number; ecart: number } | null {
  const day = dayOf(close.jour);
  if (day === null) return null;
  const f = closeFigures(caisse, day, close.fond ?? 0, formation);
  const same =
    f.especesAttendues === close.especesAttendues &&
    f.total.entrees === close.entrees &&
    f.total.sorties === close.sorties &&
    f.mouvements.length === close.mouvements;
  return same ? null : { especesAttendues: f.especesAttendues, ecart: difference(close.especesComptees, f.especesAttendues) };
}

export const MSG_CLOSE_ON_PRINCIPAL = "La clôture de caisse se confirme sur l'ordinateur principal.";
export const MSG_FUTURE_DAY = 'Un jour à venir ne peut pas être clôturé.';
export const MSG_ALREADY_CLOSED = (jour: string) => `La caisse du ${jour} est déjà clôturée.`;
export const MSG_NOT_CLOSED = (jour: string) => `La caisse du ${jour} n'est pas clôturée.`;
export const MSG_CHANGED_MEANWHILE = 'Un mouvement de ce jour a été modifié entre-temps : vérifiez les chiffres et recommencez.';
export const MSG_REOPEN_ROLE = 'Seul un gérant ou le propriétaire peut rouvrir une caisse clôturée.';
export const MSG_REOPEN_REASON = 'Indiquez le motif de la réouverture.';

function versionOfRow(r: ModuleRecord): number | null {
  const v = Number(r.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? v : null;
}

function refusal(out: DayCloseOutcome, jour: string, closing: boolean): Error | null {
  if (out.status === 'ecrit') return null;
  if (out.status === 'etat') return new Error(closing ? MSG_ALREADY_CLOSED(jour) : MSG_NOT_CLOSED(jour));
  return new Error(MSG_CHANGED_MEANWHILE);
}

export interface CloseOptions {
  /** The opening float; by default carried from the previous close. */
  fond?: number;
  /** Training mode: training rows, the training list, no journal. */
  formation?: boolean;
  now?: Date;
}

/**
 * Confirms the close of `day`. `counted` is the cash counted, or a count per method (cash under
 * "Espèces"). The validated movements turn "Clôturé", each based on the version read, together
 * with the close and its journal entry. The list and the journal live on the principal device: a
 * phone cannot confirm a close of the hotel's books, it says so instead.
 */
export async function closeCashDay(day: DayNumber, counted: number | Readonly<Record<string, number>>, user: string, opts: CloseOptions = {}): Promise<CashClose> {
  const formation = opts.formation === true;
  if (!formation && isRemoteSource()) throw new Error(MSG_CLOSE_ON_PRINCIPAL);
  const now = opts.now ?? new Date();
  if (day > localToday(now)) throw new Error(MSG_FUTURE_DAY);
  const jour = dayText(day);
  const closes = await readCloses(formation);
  if (isDayClosed(closes, jour)) throw new Error(MSG_ALREADY_CLOSED(jour));
  const fond = opts.fond ?? carriedFloat(closes, day).fond;
  const f = closeFigures(await readRows(CAISSE), day, fond, formation);
  const typed = typeof counted === 'number' ? { [CASH_MODE]: counted } : counted;
  const especesComptees = typed[CASH_MODE] ?? 0;
  const toClose = f.mouvements.filter((r) => String(r.statut ?? '') !== MOVEMENT_CLOSED);
  const close: CashClose = {
    jour,
    le: now.toISOString(),
    par: user || 'proprietaire',
    fond,
    entrees: f.total.entrees,
    sorties: f.total.sorties,
    net: f.total.net,
    especesAttendues: f.especesAttendues,
    especesComptees,
    ecart: difference(especesComptees, f.especesAttendues),
    mouvements: f.mouvements.length,
    comptages: countsOf(f, { ...typed, [CASH_MODE]: especesComptees }),
    enAttente: f.aPart.length,
    ids: toClose.map((r) => r.id),
  };
  const out = await writeDayClose({
    jour,
    formation,
    movements: toClose.map((r) => ({ id: r.id, base: versionOfRow(r) })),
    statut: MOVEMENT_CLOSED,
    close: { ...close },
    closedBefore: false,
    user: close.par,
    journal: { action: CLOSE_ACTION, details: journalDetails(close) },
  });
  const refused = refusal(out, jour, true);
  if (refused) throw refused;
  return close;
}

/**
 * Reopens a closed day: only the owner or a manager, with a reason. The movements the close
 * turned "Clôturé" are "Validé" again, the close leaves the list and REOUVERTURE_CAISSE is
 * journaled with the reason and the figures it had, together.
 */
export async function reopenCashDay(day: DayNumber, role: string, user: string, motif: string, opts: { formation?: boolean } = {}): Promise<CashClose> {
  const formation = opts.formation === true;
  if (!permissionsFor(role).peutSupprimer) throw new Error(MSG_REOPEN_ROLE);
  const reason = motif.trim().replace(/\s+/g, ' ');
  if (reason === '') throw new Error(MSG_REOPEN_REASON);
  if (!formation && isRemoteSource()) throw new Error(MSG_CLOSE_ON_PRINCIPAL);
  const jour = dayText(day);
  const close = closeOf(await readCloses(formation), jour);
  if (!close) throw new Error(MSG_NOT_CLOSED(jour));
  const ids = Array.isArray(close.ids) ? new Set(close.ids) : null;
  const rows = cashOn(await readRows(CAISSE), day, formation).mouvements.filter(
    (r) => String(r.statut ?? '') === MOVEMENT_CLOSED && (ids === null || ids.has(r.id)),
  );
  const out = await writeDayClose({
    jour: close.jour,
    formation,
    movements: rows.map((r) => ({ id: r.id, base: versionOfRow(r) })),
    statut: MOVEMENT_VALIDATED,
    close: null,
    closedBefore: true,
    user: user || 'proprietaire',
    journal: {
      action: REOPEN_ACTION,
      details: `motif=${reason};cloture_du=${close.le};especes_attendues=${close.especesAttendues};especes_comptees=${close.especesComptees};mouvements=${rows.length}`,
    },
  });
  const refused = refusal(out, jour, false);
  if (refused) throw refused;
  return close;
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
  if (table !== CAISSE || permissionsFor(role).peutSupprimer) return null;
  if (stored && String(stored.statut ?? '') === MOVEMENT_CLOSED) return MSG_CLOSED_MOVEMENT;
  for (const d of [stored?.date_mvt, record.date_mvt]) if (isDayClosed(closes, d)) return MSG_CLOSED_DAY(String(d));
  return null;
}
