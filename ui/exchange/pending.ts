// The conflicts waiting for the user, in arrival order. Package imports, the Wi-Fi client and the
// record source (a save over a newer record, a phone's change refused by the version check) all
// add to it; the shell shows the first one in the conflict dialog. "Reporter" and the back key
// hide them; those the store keeps (see conflictsStore) come back at the next start.
import { useEffect, useState } from 'preact/hooks';
import { onConflicts } from '../store/source';
import type { Conflict } from './conflicts';

type Listener = () => void;

let pending: readonly Conflict[] = [];
/** The last resolution's message, for the team screen, numbered so a screen shows only newer ones. */
let notice = { text: '', seq: 0 };
const listeners = new Set<Listener>();

function changed(): void {
  for (const l of [...listeners]) l();
}

export function pendingConflicts(): readonly Conflict[] {
  return pending;
}

const sameRecord = (a: Conflict, b: Conflict) => a.table === b.table && a.id === b.id && a.source === b.source;

/** Adds conflicts; one already pending for the same record and source is replaced in place. */
export function addPendingConflicts(list: readonly Conflict[]): void {
  if (list.length === 0) return;
  let next = [...pending];
  for (const c of list) {
    const at = next.findIndex((p) => sameRecord(p, c));
    if (at >= 0) next[at] = c;
    else next = [...next, c];
  }
  pending = next;
  changed();
}

// Every conflict the record source meets lands here.
onConflicts(addPendingConflicts);

/** The first conflict, shown again against the record as it is now. */
export function replaceFirstPending(c: Conflict): void {
  if (pending.length === 0) return;
  pending = [c, ...pending.slice(1)];
  changed();
}

/** Drops every pending conflict without touching any record ("Reporter", back key). */
export function dropPendingConflicts(): void {
  if (pending.length === 0) return;
  pending = [];
  changed();
}

/** The first conflict was settled: the dialog moves on to the next one. */
export function shiftPendingConflict(message?: string): void {
  pending = pending.slice(1);
  if (message !== undefined) notice = { text: message, seq: notice.seq + 1 };
  changed();
}

export function lastConflictNotice(): { text: string; seq: number } {
  return notice;
}

export function subscribePending(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** Re-renders the caller whenever the pending list or the notice changes. */
export function usePendingConflicts(): { conflicts: readonly Conflict[]; notice: { text: string; seq: number } } {
  const [, setTick] = useState(0);
  useEffect(() => {
    const stop = subscribePending(() => setTick((n) => n + 1));
    // A change between the first render and this subscription is not missed.
    setTick((n) => n + 1);
    return stop;
  }, []);
  return { conflicts: pending, notice };
}
