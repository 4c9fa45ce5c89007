// Whether the backup dialog is open: the back key closes it before it drops pending conflicts,
// whichever of the two dialogs appeared last.
let backupOpen = 0;

export function backupDialogOpen(): boolean {
  return backupOpen > 0;
}

/** Marks the backup dialog open until the returned function runs. */
export function markBackupDialogOpen(): () => void {
  backupOpen++;
  let done = false;
  return () => {
    if (done) return;
    done = true;
    backupOpen--;
  };
}
