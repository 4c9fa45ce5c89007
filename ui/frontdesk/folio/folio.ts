// The guest's account ("Compte du client") of one stay: what the guest owes (the nights, as the
// stay's own total computes them, and every bar or breakfast extra linked to the stay) against
// what the guest paid (the stay's "Montant payé", every cash-desk "Entrée" linked to the stay, and
// the extras paid on the spot), and the balance. Pure: the caller passes the stay and the cash
// desk's rows.
//
// The stay's "Montant payé" already includes the payments taken through the folio and typed on
// its form (each of those is also a linked "Entrée"); what it holds beyond the linked entries is
// money taken before the link existed, shown as the deposit under the stay's payment method.
import { comparisonKey } from '../../domain/checks';
import { isIncoming, LINKED_STAY } from '../../domain/modules/caisse';
import { sejours as SEJOURS_DEF } from '../../domain/modules/sejours';
import { computeFields, generateValue, inMode, takenValues, toNumber } from '../../domain/records';
import type { ModuleRecord } from '../../domain/types';
import { dayOf, dayText, type DayNumber } from '../days';
import { departureChange } from '../guestFlow';

export const EXTRA_TYPE = 'Extra bar / petit-déj';
export const PAYMENT_TYPE = 'Entrée';
/** An extra charged to the room: owed by the guest, not yet money in the drawer. */
export const CHARGED_TO_ROOM = 'En attente';
export const MOVEMENT_VALIDATED = 'Validé';
export const STAY_SETTLED = 'Soldé';

export type FolioLineKind = 'nuitees' | 'extra';

export interface FolioLine {
  kind: FolioLineKind;
  /** The cash movement (extras); null for the nights. */
  id: string | null;
  date: string;
  libelle: string;
  quantite: number;
  prixUnitaire: number;
  montant: number;
  /** An extra charged to the room and not yet paid. */
  aRegler: boolean;
}

export type FolioPaymentKind = 'acompte' | 'encaissement' | 'extra';

export interface FolioPayment {
  kind: FolioPaymentKind;
  id: string | null;
  date: string;
  mode: string;
  libelle: string;
  montant: number;
}

export interface Folio {
  lignes: FolioLine[];
  paiements: FolioPayment[];
  totalDu: number;
  totalPaye: number;
  /** What the guest still owes (negative: paid beyond the account). */
  solde: number;
  /** Payments summed per method, in order of first appearance. */
  parMode: { mode: string; montant: number }[];
  /** The stay is paid in full: "Soldé". */
  solde_regle: boolean;
}

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

const isExtra = (m: Readonly<Record<string, unknown>>): boolean => text(m.type_mouvement).toLowerCase() === EXTRA_TYPE.toLowerCase();
const isPayment = (m: Readonly<Record<string, unknown>>): boolean => isIncoming(m) && !isExtra(m);

/** The movements of the cash desk linked to this stay, in this mode (training or the hotel's books). */
export function linkedMovements(stayId: string, caisse: readonly ModuleRecord[], training = false): ModuleRecord[] {
  return caisse.filter((m) => m[LINKED_STAY] === stayId && inMode(m, training));
}

/** The stay's nights and their total as the stay computes them; on `today`, an early departure's. */
export function nightsOf(stay: Readonly<Record<string, unknown>>, today?: DayNumber): { quantite: number; prix: number; total: number } {
  const change = today === undefined ? null : departureChange(stay, today);
  const computed = computeFields(SEJOURS_DEF, { ...stay });
  const quantite = change ? change.apres.quantite : toNumber(stay.quantite);
  const total = change ? change.apres.montant_total : toNumber(computed.montant_total);
  return { quantite, prix: toNumber(stay.prix_unitaire), total };
}

export function folioOf(stay: ModuleRecord, caisse: readonly ModuleRecord[], opts: { training?: boolean; today?: DayNumber } = {}): Folio {
  const nights = nightsOf(stay, opts.today);
  const formule = text(stay.formule) || 'Hébergement';
  const lignes: FolioLine[] = [
    {
      kind: 'nuitees',
      id: null,
      date: text(stay.date_arrivee),
      libelle: `${formule} — chambre ${text(stay.numero_chambre)}`,
      quantite: nights.quantite,
      prixUnitaire: nights.prix,
      montant: nights.total,
      aRegler: false,
    },
  ];
  const paiements: FolioPayment[] = [];
  const linked = linkedMovements(stay.id, caisse, opts.training === true).sort((a, b) => (dayOf(a.date_mvt) ?? 0) - (dayOf(b.date_mvt) ?? 0));
  let entered = 0;
  for (const m of linked) {
    const montant = toNumber(m.montant_mvt);
    const date = text(m.date_mvt);
    const mode = text(m.mode_paiement);
    if (isExtra(m)) {
      const aRegler = text(m.statut) === CHARGED_TO_ROOM;
      lignes.push({ kind: 'extra', id: m.id, date, libelle: text(m.designation) || EXTRA_TYPE, quantite: 1, prixUnitaire: montant, montant, aRegler });
      if (!aRegler) paiements.push({ kind: 'extra', id: m.id, date, mode, libelle: `Réglé sur place : ${text(m.designation) || EXTRA_TYPE}`, montant });
    } else if (isPayment(m)) {
      entered += montant;
      paiements.push({ kind: 'encaissement', id: m.id, date, mode, libelle: text(m.designation) || 'Encaissement', montant });
    }
  }
  const deposit = toNumber(stay.montant_verse) - entered;
  if (deposit > 0) {
    paiements.unshift({ kind: 'acompte', id: null, date: text(stay.date_arrivee), mode: text(stay.mode_reglement) || 'Espèces', libelle: 'Acompte (montant payé sur la fiche)', montant: deposit });
  }
  const totalDu = lignes.reduce((s, l) => s + l.montant, 0);
  const totalPaye = paiements.reduce((s, p) => s + p.montant, 0);
  const parMode: { mode: string; montant: number }[] = [];
  for (const p of paiements) {
    const row = parMode.find((r) => r.mode === p.mode);
    if (row) row.montant += p.montant;
    else parMode.push({ mode: p.mode, montant: p.montant });
  }
  const solde = totalDu - totalPaye;
  return { lignes, paiements, totalDu, totalPaye, solde, parMode, solde_regle: solde <= 0 };
}

/**
 * Movements saved without a link that may be this stay's: an extra or a payment of the stay's room
 * dated within its stay (arrival to departure, both included).
 */
export function linkCandidates(stay: ModuleRecord, caisse: readonly ModuleRecord[], training = false): ModuleRecord[] {
  const room = comparisonKey(stay.numero_chambre);
  const from = dayOf(stay.date_arrivee);
  const to = dayOf(stay.date_depart) ?? from;
  if (!room || from === null || to === null) return [];
  return caisse.filter((m) => {
    if (text(m[LINKED_STAY]) !== '' || !inMode(m, training)) return false;
    if (!isExtra(m) && !isPayment(m)) return false;
    if (comparisonKey(m.numero_chambre) !== room) return false;
    const d = dayOf(m.date_mvt);
    return d !== null && d >= from && d <= to;
  });
}

// ---- the records the folio's actions write -------------------------------------------------

export interface MovementContext {
  user: string;
  today: DayNumber;
  /** The cash desk's rows: a new reference never repeats one of theirs. */
  caisse: readonly ModuleRecord[];
  now?: Date;
}

function newMovement(stay: ModuleRecord, ctx: MovementContext, values: Record<string, unknown>): Record<string, unknown> {
  return {
    reference_mvt: generateValue({ genre: 'reference', prefixe: 'CAI-' }, ctx.now ?? new Date(), takenValues(ctx.caisse, 'reference_mvt')),
    date_mvt: dayText(ctx.today),
    numero_chambre: text(stay.numero_chambre),
    receptionniste: ctx.user,
    observations: '',
    ...values,
    [LINKED_STAY]: stay.id,
  };
}

const guestOf = (stay: ModuleRecord): string => [text(stay.numero_fiche), text(stay.client_nom)].filter(Boolean).join(' — ');

/** The "Entrée" a payment taken from the folio writes. */
export function paymentMovement(stay: ModuleRecord, montant: number, mode: string, ctx: MovementContext): Record<string, unknown> {
  return newMovement(stay, ctx, {
    type_mouvement: PAYMENT_TYPE,
    designation: `Règlement séjour ${guestOf(stay)}`,
    mode_paiement: mode,
    montant_mvt: montant,
    statut: MOVEMENT_VALIDATED,
  });
}

/** An extra of the guest: charged to the room ("En attente") or paid now by `mode`. */
export function extraMovement(stay: ModuleRecord, extra: { designation: string; montant: number; payeMaintenant: boolean; mode: string }, ctx: MovementContext): Record<string, unknown> {
  return newMovement(stay, ctx, {
    type_mouvement: EXTRA_TYPE,
    designation: extra.designation.trim(),
    mode_paiement: extra.mode,
    montant_mvt: extra.montant,
    statut: extra.payeMaintenant ? MOVEMENT_VALIDATED : CHARGED_TO_ROOM,
  });
}

/** The stay once `montant` more is paid on an account whose balance was `solde`: amount paid, balance, status. */
export function stayAfterPayment(stay: ModuleRecord, montant: number, solde: number): Record<string, unknown> {
  const montant_verse = toNumber(stay.montant_verse) + montant;
  const after = computeFields(SEJOURS_DEF, { ...stay, montant_verse });
  const patch: Record<string, unknown> = { id: stay.id, montant_verse, reste_a_payer: after.reste_a_payer };
  if (solde - montant <= 0 && text(stay.statut) !== 'Clôturé') patch.statut = STAY_SETTLED;
  return patch;
}

export const MSG_AMOUNT = 'Indiquez un montant supérieur à 0.';
export const MSG_DESIGNATION = "Indiquez le libellé de l'extra.";
