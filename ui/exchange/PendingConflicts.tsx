// The conflict dialog over the shell, fed by the pending list. On the principal device a choice
// is applied by `resolveConflict`; a collaborator device passes its own `resolve`. The dialog's
// code is loaded when the first conflict arrives: most sessions never see one.
import { lazyView } from '../platform/lazyView';
import type { Conflict, ConflictChoice } from './conflicts';
import { useEffect } from 'preact/hooks';
import { readKeptConflicts } from '../store/conflictsStore';
import { addPendingConflicts, dropPendingConflicts, replaceFirstPending, shiftPendingConflict, usePendingConflicts } from './pending';
import { ConflictMoved, resolveConflict } from './resolve';

export interface PendingConflictsProps {
  /** The signed-in account's `identifiant` (journal user). */
  identifiant: string;
  /** After a resolution: the dashboard counts again. */
  onRecount(): void;
  /** Applies a choice elsewhere than in the local store; returns the message to show. */
  resolve?: (conflict: Conflict, choice: ConflictChoice) => Promise<string>;
}

const ConflictDialog = lazyView(() => import('./ConflictDialog').then((m) => m.ConflictDialog), { quiet: true });

export function PendingConflicts(p: PendingConflictsProps) {
  const { conflicts } = usePendingConflicts();
  // The principal device's unsettled conflicts, kept by the store across reloads.
  useEffect(() => {
    if (!p.resolve) readKeptConflicts().then(addPendingConflicts, () => undefined);
  }, []);
  if (conflicts.length === 0) return null;
  return (
    <ConflictDialog
      conflicts={conflicts}
      onPostpone={dropPendingConflicts}
      onResolve={async (conflict, choice) => {
        let message: string;
        try {
          message = p.resolve ? await p.resolve(conflict, choice) : await resolveConflict(conflict, choice, p.identifiant);
        } catch (e) {
          if (e instanceof ConflictMoved) replaceFirstPending(e.refreshed);
          throw e;
        }
        shiftPendingConflict(message);
        p.onRecount();
      }}
    />
  );
}
