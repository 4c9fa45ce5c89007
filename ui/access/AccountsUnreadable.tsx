// Shown at start-up when the accounts of the principal device cannot be read. It stands in for
// every entry screen: never the set-up wizard (the device may well hold accounts and data) and
// never the PIN screen (there is nothing to check the PIN against).
import { useState } from 'preact/hooks';
import './access.css';

export interface AccountsUnreadableProps {
  message: string;
  /** Reads the accounts again; the shell moves on by itself once they can be read. */
  onRetry: () => Promise<void>;
}

export function AccountsUnreadable({ message, onRetry }: AccountsUnreadableProps) {
  const [busy, setBusy] = useState(false);
  const retry = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await onRetry();
    } finally {
      setBusy(false);
    }
  };
  return (
    <div class="acc-screen">
      <div class="acc-card acc-signin" data-testid="comptes-illisibles">
        <p class="nv-message nv-error" role="alert">
          {message}
        </p>
        <button type="button" class="nv-btn nv-strong nv-primary nv-block" onClick={retry} disabled={busy} aria-busy={busy}>
          Réessayer
        </button>
      </div>
    </div>
  );
}
