// The overlap guard of the stay and reservation forms: before a save, look for another active
// stay or reservation holding the same room on the same nights; if there is one, name it and let
// the user go back to the form ("Modifier") or save anyway ("Enregistrer quand même"), which the
// journal records. A stay still open after its planned departure holds its room tonight too. The
// same dialog says when a guest is checked into a room still to clean, a warning passed the same way.
import { useState } from 'preact/hooks';
import type { ModuleRecord } from '../domain/types';
import { useBackHandler } from '../platform/backHandlers';
import { appendJournal } from '../store/journal';
import { readRows } from '../store/source';
import type { DayNumber } from './days';
import { hotelToday } from './hotelToday';
import { isActive, occupationsOf, overlapsWith, RESERVATIONS, SEJOURS, toOccupation, type Occupation } from './occupancy';

export const OVERLAP_ACTION = 'CHEVAUCHEMENT_ACCEPTE';

/** Which kind of booking a table holds, or null for the other modules. */
export function bookingKind(table: string): 'sejour' | 'reservation' | null {
  return table === SEJOURS ? 'sejour' : table === RESERVATIONS ? 'reservation' : null;
}

/** The sentence naming one clashing record. */
export function overlapSentence(o: Occupation): string {
  const what = o.kind === 'sejour' ? (o.passage ? 'le passage' : 'le séjour') : 'la réservation';
  const who = o.client ? ` (${o.client})` : '';
  const when = o.passage ? `le ${String(o.record.date_arrivee ?? '')}` : `du ${String(o.record.date_arrivee ?? '')} au ${String(o.record.date_depart ?? '')}`;
  const late = o.late ? ', toujours en maison (départ en retard)' : '';
  return `La chambre ${o.room} est déjà prise ${when} par ${what} ${o.ref}${who}${late}.`;
}

/** Pure part: the clashes of a record about to be saved, given both tables and the hotel date. */
export function clashesOf(
  table: string,
  record: Readonly<Record<string, unknown>>,
  stays: readonly ModuleRecord[],
  reservations: readonly ModuleRecord[],
  training = false,
  ignoreReservationId?: string,
  today?: DayNumber,
): Occupation[] {
  const kind = bookingKind(table);
  if (!kind) return [];
  const candidate = toOccupation(kind, { ...record, id: typeof record.id === 'string' && record.id ? record.id : '' } as ModuleRecord);
  // A cancelled or honoured reservation, or a closed stay, holds no room: nothing to warn about.
  if (!candidate || !isActive(candidate)) return [];
  const others = occupationsOf(stays, reservations, training, today).filter((o) => !(o.kind === 'reservation' && o.record.id === ignoreReservationId));
  return overlapsWith(candidate, others);
}

export async function findClashes(
  table: string,
  record: Readonly<Record<string, unknown>>,
  training: boolean,
  ignoreReservationId?: string,
): Promise<Occupation[]> {
  if (!bookingKind(table)) return [];
  const [stays, reservations, today] = await Promise.all([readRows(SEJOURS), readRows(RESERVATIONS), hotelToday()]);
  return clashesOf(table, record, stays, reservations, training, ignoreReservationId, today);
}

/** The journal line of a save the user confirmed over a clash (never in training mode). */
export async function journalOverride(user: string, table: string, id: string, clashes: readonly Occupation[]): Promise<void> {
  await appendJournal(user || 'proprietaire', OVERLAP_ACTION, `${table}:${id}`, `avec=${clashes.map((c) => c.ref).join(',')}`);
}

export function OverlapDialog(props: { clashes: readonly Occupation[]; warnings?: readonly string[]; busy: boolean; onEdit(): void; onSaveAnyway(): void }) {
  useBackHandler(() => (props.onEdit(), true));
  const warnings = props.warnings ?? [];
  // A room still to clean alone is a warning of its own; with a clash, it is said under it.
  const dirtyOnly = props.clashes.length === 0 && warnings.length > 0;
  return (
    <div class="nv-modal-back">
      <div
        class="nv-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="fd-chevauchement-titre"
        data-testid={dirtyOnly ? 'dialogue-chambre-a-nettoyer' : 'dialogue-chevauchement'}
      >
        <h2 id="fd-chevauchement-titre">{dirtyOnly ? 'Chambre à nettoyer' : 'Chambre déjà occupée'}</h2>
        {props.clashes.map((c) => (
          <p key={`${c.kind}-${c.record.id}`} data-testid="chevauchement-autre">
            {overlapSentence(c)}
          </p>
        ))}
        {warnings.map((w) => (
          <p key={w} class="fd-warning" data-testid="avertissement-chambre">
            {w}
          </p>
        ))}
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn nv-primary" onClick={props.onEdit} disabled={props.busy}>
            Modifier
          </button>
          <button type="button" class="nv-btn nv-danger" onClick={props.onSaveAnyway} disabled={props.busy} data-testid="btn-enregistrer-quand-meme">
            Enregistrer quand même
          </button>
        </div>
      </div>
    </div>
  );
}

/** What the guard of one form shows: the clashes and the warnings the user may pass over. */
export interface GuardFindings {
  clashes: Occupation[];
  warnings?: string[];
}

/** State of the guard for one form: what it shows, if anything. */
export function useOverlapGuard() {
  const [shown, setShown] = useState<GuardFindings | null>(null);
  return {
    clashes: shown ? shown.clashes : null,
    warnings: shown?.warnings ?? [],
    show: (f: GuardFindings | Occupation[]) => setShown(Array.isArray(f) ? { clashes: f } : f),
    close: () => setShown(null),
  };
}
