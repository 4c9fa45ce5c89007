// What the folio writes, through the record source: a payment ("Encaisser") is the linked cash
// "Entrée" and the stay's amount paid together; an extra is one linked cash line; an older
// movement is linked to the stay; a balance left unpaid at departure keeps its reason on the stay.
// Each journal line names the step (ENCAISSEMENT, EXTRA_SEJOUR, RATTACHEMENT, SOLDE_DU).
import { LINKED_STAY } from '../../domain/modules/caisse';
import type { ModuleRecord } from '../../domain/types';
import { readRows, saveRecord, saveTogether } from '../../store/source';
import { closedRefusal, readCloses } from '../cashClose';
import { dayText } from '../days';
import { CAISSE, SEJOURS } from '../occupancy';
import { extraMovement, folioOf, MSG_AMOUNT, MSG_DESIGNATION, paymentMovement, stayAfterPayment, type MovementContext } from './folio';

export const ACTION_PAYMENT = 'ENCAISSEMENT';
export const ACTION_EXTRA = 'EXTRA_SEJOUR';
export const ACTION_LINK = 'RATTACHEMENT';
export const ACTION_BALANCE_DUE = 'SOLDE_DU';
/** Where the reason of a balance left unpaid is kept on the stay. */
export const BALANCE_DUE_REASON = 'motif_solde_du';
export const MSG_REASON = 'Indiquez le motif du solde laissé dû.';

export interface FolioActor {
  user: string;
  role: string;
  training: boolean;
}

const versionOf = (r: Readonly<Record<string, unknown>>): number | null => {
  const v = Number(r.version_enregistrement);
  return Number.isFinite(v) && v > 0 ? v : null;
};

async function contextFor(actor: FolioActor, today: number): Promise<MovementContext> {
  return { user: actor.user, today, caisse: await readRows(CAISSE) };
}

/** An operator may not add a movement on a day whose cash is closed. */
async function refusalFor(actor: FolioActor, movement: Record<string, unknown>): Promise<string | null> {
  return closedRefusal(CAISSE, actor.role, movement, undefined, await readCloses(actor.training).catch(() => []));
}

/**
 * "Encaisser": `montant` taken by `mode`. The movement goes first (on a phone the two are sent one
 * after the other, and the money taken is what must not be lost); on the principal device both
 * commit in one transaction or neither does.
 */
export async function takePayment(stay: ModuleRecord, montant: number, mode: string, actor: FolioActor, today: number): Promise<{ stay: ModuleRecord; movement: ModuleRecord }> {
  if (!(montant > 0)) throw new Error(MSG_AMOUNT);
  const ctx = await contextFor(actor, today);
  const movement = paymentMovement(stay, Math.round(montant), mode, ctx);
  const refusal = await refusalFor(actor, movement);
  if (refusal) throw new Error(refusal);
  const solde = folioOf(stay, ctx.caisse, { training: actor.training }).solde;
  const out = await saveTogether(
    [
      { table: CAISSE, record: movement, base: null },
      { table: SEJOURS, record: stayAfterPayment(stay, Math.round(montant), solde), base: versionOf(stay) },
    ],
    { user: actor.user, training: actor.training, action: ACTION_PAYMENT },
  );
  if (!Array.isArray(out)) throw new Error(out.message);
  const [m, s] = out as { ok: true; record: ModuleRecord }[];
  return { movement: m.record, stay: s.record };
}

/** "Ajouter un extra": charged to the room, or paid now by `mode`. */
export async function addExtra(
  stay: ModuleRecord,
  extra: { designation: string; montant: number; payeMaintenant: boolean; mode: string },
  actor: FolioActor,
  today: number,
): Promise<ModuleRecord> {
  if (!extra.designation.trim()) throw new Error(MSG_DESIGNATION);
  if (!(extra.montant > 0)) throw new Error(MSG_AMOUNT);
  const movement = extraMovement(stay, { ...extra, montant: Math.round(extra.montant) }, await contextFor(actor, today));
  const refusal = await refusalFor(actor, movement);
  if (refusal) throw new Error(refusal);
  const out = await saveRecord(CAISSE, movement, { user: actor.user, training: actor.training, base: null, action: ACTION_EXTRA });
  if (!out.ok) throw new Error(out.message);
  return out.record;
}

/** A movement saved before links existed, linked to this stay (based on the version shown). */
export async function linkMovement(stay: ModuleRecord, movement: ModuleRecord, actor: FolioActor): Promise<ModuleRecord> {
  const out = await saveRecord(CAISSE, { id: movement.id, [LINKED_STAY]: stay.id }, { user: actor.user, training: actor.training, base: versionOf(movement), action: ACTION_LINK });
  if (!out.ok) throw new Error(out.message);
  return out.record;
}

/** The balance left as "Solde dû" at departure: the reason and the day kept on the stay, journaled. */
export async function leaveBalanceDue(stay: ModuleRecord, motif: string, actor: FolioActor, today: number): Promise<ModuleRecord> {
  const reason = motif.trim();
  if (!reason) throw new Error(MSG_REASON);
  const out = await saveRecord(SEJOURS, { id: stay.id, [BALANCE_DUE_REASON]: `${dayText(today)} : ${reason}` }, { user: actor.user, training: actor.training, base: versionOf(stay), action: ACTION_BALANCE_DUE });
  if (!out.ok) throw new Error(out.message);
  return out.record;
}
