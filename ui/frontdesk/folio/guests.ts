// Returning guests: the register of stays searched by name, phone or ID number, one answer per
// guest with their stays most recent first, and the guest's sheet (every stay, total spent, last
// room, notes, the "Client à signaler" warning). Pure. The index is built once per table read (the
// table's array is replaced on every change) so a keystroke only scans prepared text.
import { inMode, toNumber } from '../../domain/records';
import type { ModuleRecord } from '../../domain/types';
import { dayOf } from '../days';

/** Written in a stay's notes, it warns the desk whenever the guest is chosen again. */
export const FLAG_NOTE = 'Client à signaler';

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v).trim());

/** Lower case without accents or spaces: "Mme N'Dinga  Éloïse" → "mmen'dingaeloise". */
export function foldText(v: unknown): string {
  let t = text(v);
  // Most names are plain ASCII: decomposing them is most of the index's cost.
  if (!ASCII.test(t)) t = t.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  return t.toLowerCase().replace(/\s+/g, '');
}
const ASCII = /^[\x20-\x7e]*$/;

/** The digits of a phone number without its country code: "+242 06 123 45 67" and "061234567" are the same. */
export function phoneKey(v: unknown): string {
  const digits = text(v).replace(/\D/g, '');
  return digits.length > 9 ? digits.slice(-9) : digits;
}

/** Who a stay's guest is: the ID number, else the phone, else the name. */
export function guestKey(stay: Readonly<Record<string, unknown>>): string {
  const id = foldText(stay.piece_identite);
  if (id) return `id:${id}`;
  const phone = phoneKey(stay.telephone);
  if (phone) return `tel:${phone}`;
  return `nom:${foldText(stay.client_nom)}`;
}

interface Entry {
  stay: ModuleRecord;
  key: string;
  name: string;
  phone: string;
  id: string;
  day: number;
}

export interface GuestIndex {
  /** Most recent arrival first. */
  entries: readonly Entry[];
}

const indexes = new WeakMap<readonly ModuleRecord[], { training: boolean; index: GuestIndex }>();

export function guestIndex(stays: readonly ModuleRecord[], training = false): GuestIndex {
  const hit = indexes.get(stays);
  if (hit && hit.training === training) return hit.index;
  const entries: Entry[] = [];
  for (const s of stays) {
    if (!inMode(s, training)) continue;
    entries.push({ stay: s, key: guestKey(s), name: foldText(s.client_nom), phone: phoneKey(s.telephone), id: foldText(s.piece_identite), day: dayOf(s.date_arrivee) ?? -Infinity });
  }
  entries.sort((a, b) => b.day - a.day);
  const index = { entries };
  indexes.set(stays, { training, index });
  return index;
}

export interface GuestMatch {
  key: string;
  nom: string;
  piece: string;
  telephone: string;
  /** This guest's stays, most recent first. */
  sejours: ModuleRecord[];
  signale: boolean;
}

const flagged = (s: Readonly<Record<string, unknown>>): boolean => foldText(s.observations).includes(foldText(FLAG_NOTE));

/**
 * Guests whose name, phone or ID number holds `query` (at least 2 letters or 3 digits), most
 * recently seen first, at most `limit`.
 */
export function searchGuests(index: GuestIndex, query: string, limit = 8): GuestMatch[] {
  const q = foldText(query);
  const digits = phoneKey(query);
  const byDigits = digits.length >= 3 && /^[+\d\s().-]+$/.test(query.trim());
  if (q.length < 2 && !byDigits) return [];
  const found = new Map<string, GuestMatch>();
  for (const e of index.entries) {
    const hit = byDigits ? e.phone.includes(digits) || e.id.includes(q) : e.name.includes(q) || e.id.includes(q);
    if (!hit) continue;
    const m = found.get(e.key);
    if (m) {
      m.sejours.push(e.stay);
      m.signale ||= flagged(e.stay);
      continue;
    }
    if (found.size >= limit) continue;
    found.set(e.key, { key: e.key, nom: text(e.stay.client_nom), piece: text(e.stay.piece_identite), telephone: text(e.stay.telephone), sejours: [e.stay], signale: flagged(e.stay) });
  }
  return [...found.values()];
}

/** What choosing a previous stay fills in a stay or reservation form. */
export function guestValues(stay: Readonly<Record<string, unknown>>, table: string): Record<string, unknown> {
  const out: Record<string, unknown> = { client_nom: text(stay.client_nom), telephone: text(stay.telephone) };
  if (table === 'sejours_passages') out.piece_identite = text(stay.piece_identite);
  return out;
}

export interface GuestSheet {
  nom: string;
  piece: string;
  telephone: string;
  sejours: ModuleRecord[];
  /** What the stays cost (nights) plus the extras linked to them. */
  totalDepense: number;
  derniereChambre: string;
  notes: string[];
  signale: boolean;
}

/** Every stay of the guest `key`, with what they spent (extras linked in `caisse` included). */
export function guestSheet(index: GuestIndex, key: string, caisse: readonly ModuleRecord[] = []): GuestSheet | null {
  const sejours = index.entries.filter((e) => e.key === key).map((e) => e.stay);
  if (sejours.length === 0) return null;
  const ids = new Set(sejours.map((s) => s.id));
  const extras = caisse.reduce((sum, m) => (ids.has(text(m.sejour_lie)) && foldText(m.type_mouvement) === foldText('Extra bar / petit-déj') ? sum + toNumber(m.montant_mvt) : sum), 0);
  const last = sejours[0];
  return {
    nom: text(last.client_nom),
    piece: text(last.piece_identite),
    telephone: text(last.telephone),
    sejours,
    totalDepense: sejours.reduce((s, r) => s + toNumber(r.montant_total), 0) + extras,
    derniereChambre: text(last.numero_chambre),
    notes: sejours.map((s) => text(s.observations)).filter((n) => n !== ''),
    signale: sejours.some(flagged),
  };
}
