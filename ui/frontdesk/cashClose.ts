// The daily cash close ("Clôture de caisse"): the day's movements per payment method, the cash
// counted in the drawer against the cash expected, then, on confirmation, every movement of the
// day set "Clôturé" through the write path and one journal entry with the figures. Afterwards
// an operator may no longer change that day's movements nor add one on that day; the owner and
// managers still may (a correction is then journaled like any save).
import { permissionsFor } from '../access/roles';
import type { ModuleRecord } from '../domain/types';
import { appendJournal } from '../store/journal';
import { readMeta, writeMeta } from '../store/keyed';
import { isRemoteSource, readPublished, readRows, saveRecord } from '../store/source';
import { dayOf, dayText, type DayNumber } from './days';
import { CAISSE, STAY_CLOSED } from './occupancy';
import { cashOn, type CashLine } from './today';

export const CLOSES_KEY = 'clotures_caisse';
export const CLOSE_ACTION = 'CLOTURE_CAISSE';
export const CASH_MODE = 'Espèces';
export const MOVEMENT_CLOSED = STAY_CLOSED; // "Clôturé", the cash desk's own status too

export interface CashClose {
  jour: string;
  le: string;
  par: string;
  entrees: number;
  sorties: number;
  net: number;
  especesAttendues: number;
  especesComptees: number;
  ecart: number;
  mouvements: number;
}

export interface CloseFigures {
  lignes: CashLine[];
  total: CashLine;
  /** Net cash of the day: what the drawer should hold from the day's movements. */
  especesAttendues: number;
  mouvements: ModuleRecord[];
}

export function closeFigures(caisse: readonly ModuleRecord[], day: DayNumber): CloseFigures {
  const c = cashOn(caisse, day);
  const cash = c.lignes.find((l) => l.mode === CASH_MODE);
  return { lignes: c.lignes, total: c.total, especesAttendues: cash ? cash.net : 0, mouvements: c.mouvements };
}

/** Counted minus expected: negative when cash is missing. */
export function difference(counted: number, expected: number): number {
  return counted - expected;
}

export function journalDetails(c: CashClose): string {
  return [
    `entrees=${c.entrees}`,
    `sorties=${c.sorties}`,
    `net=${c.net}`,
    `especes_attendues=${c.especesAttendues}`,
    `especes_comptees=${c.especesComptees}`,
    `ecart=${c.ecart}`,
    `mouvements=${c.mouvements}`,
  ].join(';');
}

/** The closes kept on the principal device (on a phone, the list it last published). */
export async function readCloses(): Promise<CashClose[]> {
  const v = isRemoteSource() ? readPublished(CLOSES_KEY) : await readMeta<unknown>(CLOSES_KEY);
  return Array.isArray(v) ? (v as CashClose[]) : [];
}

export function isDayClosed(closes: readonly CashClose[], jour: unknown): boolean {
  const d = dayOf(jour);
  return d !== null && closes.some((c) => dayOf(c.jour) === d);
}

export const MSG_CLOSE_ON_PRINCIPAL = "La clôture de caisse se confirme sur l'ordinateur principal.";

/**
 * Confirms the close of `day`: movements set "Clôturé" one by one (each based on the version
 * read), the close kept, then journaled. The close list and the journal live on the principal
 * device: a phone cannot confirm a close, it says so instead of keeping one nobody else sees.
 */
export async function closeCashDay(day: DayNumber, counted: number, user: string): Promise<CashClose> {
  if (isRemoteSource()) throw new Error(MSG_CLOSE_ON_PRINCIPAL);
  const f = closeFigures(await readRows(CAISSE), day);
  for (const r of f.mouvements) {
    if (String(r.statut ?? '') === MOVEMENT_CLOSED) continue;
    const base = Number(r.version_enregistrement);
    const out = await saveRecord(CAISSE, { id: r.id, statut: MOVEMENT_CLOSED }, { user, base: Number.isFinite(base) ? base : null });
    if (!out.ok) throw new Error(out.message);
  }
  const close: CashClose = {
    jour: dayText(day),
    le: new Date().toISOString(),
    par: user || 'proprietaire',
    entrees: f.total.entrees,
    sorties: f.total.sorties,
    net: f.total.net,
    especesAttendues: f.especesAttendues,
    especesComptees: counted,
    ecart: difference(counted, f.especesAttendues),
    mouvements: f.mouvements.length,
  };
  const closes = (await readCloses()).filter((c) => c.jour !== close.jour);
  await writeMeta(CLOSES_KEY, [...closes, close]);
  await appendJournal(close.par, CLOSE_ACTION, `${CAISSE}:${close.jour}`, journalDetails(close));
  return close;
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
