// The close and the reopening of a cash day, and the figures only the close screen needs (what
// each method should hold, the counts, a day changed since its close). Loaded with that screen:
// the workspace and the dashboard need only what cashClose.ts keeps.
import { permissionsFor } from '../access/roles';
import { MODES_PAIEMENT } from '../domain/modules/shared';
import type { ModuleRecord } from '../domain/types';
import { isRemoteSource, readRows, writeDayClose, type DayCloseOutcome } from '../store/source';
import { dayOf, dayText, localToday, type DayNumber } from './days';
import { CAISSE } from './occupancy';
import { cashOn } from './today';
import {
  CASH_MODE,
  carriedFloat,
  CLOSE_ACTION,
  closeFigures,
  closeOf,
  isDayClosed,
  MOVEMENT_CLOSED,
  MOVEMENT_VALIDATED,
  readCloses,
  REOPEN_ACTION,
  type CashClose,
  type CloseFigures,
  type ModeCount,
} from './cashClose';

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
 * A closed day whose movements no longer give the figures confirmed (a manager added or changed
 * one since): the cash expected now and the difference it makes with the cash counted; null
 * while the close still holds.
 */
export function changedSinceClose(close: CashClose, caisse: readonly ModuleRecord[], training = false): { especesAttendues: number; ecart: number } | null {
  const day = dayOf(close.jour);
  if (day === null) return null;
  const f = closeFigures(caisse, day, close.fond ?? 0, training);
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
  training?: boolean;
  now?: Date;
}

/**
 * Confirms the close of `day`. `counted` is the cash counted, or a count per method (cash under
 * "Espèces"). The validated movements turn "Clôturé", each based on the version read, together
 * with the close and its journal entry. The list and the journal live on the principal device: a
 * phone cannot confirm a close of the hotel's books, it says so instead.
 */
export async function closeCashDay(day: DayNumber, counted: number | Readonly<Record<string, number>>, user: string, opts: CloseOptions = {}): Promise<CashClose> {
  const training = opts.training === true;
  if (!training && isRemoteSource()) throw new Error(MSG_CLOSE_ON_PRINCIPAL);
  const now = opts.now ?? new Date();
  if (day > localToday(now)) throw new Error(MSG_FUTURE_DAY);
  const jour = dayText(day);
  const closes = await readCloses(training);
  if (isDayClosed(closes, jour)) throw new Error(MSG_ALREADY_CLOSED(jour));
  const fond = opts.fond ?? carriedFloat(closes, day).fond;
  const f = closeFigures(await readRows(CAISSE), day, fond, training);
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
    training,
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
export async function reopenCashDay(day: DayNumber, role: string, user: string, motif: string, opts: { training?: boolean } = {}): Promise<CashClose> {
  const training = opts.training === true;
  if (!permissionsFor(role).canDelete) throw new Error(MSG_REOPEN_ROLE);
  const reason = motif.trim().replace(/\s+/g, ' ');
  if (reason === '') throw new Error(MSG_REOPEN_REASON);
  if (!training && isRemoteSource()) throw new Error(MSG_CLOSE_ON_PRINCIPAL);
  const jour = dayText(day);
  const close = closeOf(await readCloses(training), jour);
  if (!close) throw new Error(MSG_NOT_CLOSED(jour));
  const ids = Array.isArray(close.ids) ? new Set(close.ids) : null;
  const rows = cashOn(await readRows(CAISSE), day, training).mouvements.filter(
    (r) => String(r.statut ?? '') === MOVEMENT_CLOSED && (ids === null || ids.has(r.id)),
  );
  const out = await writeDayClose({
    jour: close.jour,
    training,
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

