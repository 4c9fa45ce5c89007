// The encrypted backup on the settings screen: the two buttons, the file chooser and the dialog
// (export and restore modes). The passphrase lives only in the open dialog.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { mergeStructure, type Structure } from '../domain/identity';
import { useBackHandler } from '../platform/backHandlers';
import { exportBackup, restoreBackup } from './backup';
import { markBackupDialogOpen } from './dialogState';
import './exchange.css';

export type BackupMode = 'export' | 'restore';

export interface BackupDialogProps {
  mode: BackupMode;
  /** Restore mode: the chosen file's text. */
  fileText: string;
  structure: Readonly<Structure>;
  identifiant: string;
  onClose(): void;
  /** Export mode, after the file saver ran: the message for the settings screen, and whether it saved. */
  onExported(message: string, saved: boolean): void;
  /** Restore mode, after the tables were replaced. */
  onRestored(message: string, structure: Record<string, unknown> | null): void;
}

const EXPLANATION = 'Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.';

export function BackupDialog(p: BackupDialogProps) {
  const [phrase, setPhrase] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const exporting = p.mode === 'export';

  useLayoutEffect(() => markBackupDialogOpen(), []);
  // The back key closes the dialog; while the key is being derived it waits for the outcome.
  useBackHandler(() => {
    if (!busyRef.current) p.onClose();
    return true;
  });
  useEffect(() => {
    input.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || busyRef.current) return;
      e.preventDefault();
      p.onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const submit = async (e: Event) => {
    e.preventDefault();
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      if (exporting) {
        const out = await exportBackup(phrase, p.structure);
        if (out.closed) p.onExported(out.message, out.saved);
        else setError(out.error);
      } else {
        const out = await restoreBackup(p.fileText, phrase, p.identifiant);
        if (out.ok) p.onRestored(out.message, out.result.structure);
        else setError(out.error);
      }
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  return (
    <div class="nv-modal-back">
      <div class="nv-modal xc-backup" role="dialog" aria-modal="true" aria-label="Sauvegarde chiffrée AES-256-GCM" data-testid="dialogue-sauvegarde">
        <form onSubmit={submit} noValidate>
          <h2>{exporting ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée'}</h2>
          <p>{EXPLANATION}</p>
          <label class="xc-field">
            <span>Phrase secrète *</span>
            <input
              ref={input}
              type="password"
              autoComplete="off"
              placeholder="6 caractères minimum"
              data-testid="phrase-sauvegarde"
              value={phrase}
              disabled={busy}
              aria-invalid={error ? true : undefined}
              aria-describedby={error ? 'xc-backup-error' : undefined}
              onInput={(e) => {
                setPhrase(e.currentTarget.value);
                setError('');
              }}
            />
          </label>
          {busy && (
            <p class="xc-busy" role="status" data-testid="sauvegarde-en-cours">
              <span class="xc-spinner" aria-hidden="true" />
              {exporting ? 'Dérivation de la clé et chiffrement en cours…' : 'Dérivation de la clé, déchiffrement et restauration en cours…'}
            </p>
          )}
          {error && (
            <p class="xc-error" id="xc-backup-error" role="alert" data-testid="erreur-sauvegarde">
              {error}
            </p>
          )}
          <div class="nv-modal-actions">
            <button type="button" class="nv-btn" disabled={busy} onClick={p.onClose}>
              Annuler
            </button>
            <button type="submit" class="nv-btn nv-primary" data-testid="btn-valider-sauvegarde" disabled={busy} aria-busy={busy}>
              {exporting ? 'Chiffrer et enregistrer' : 'Déchiffrer et restaurer'}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}

export interface BackupButtonsProps {
  structure: Readonly<Structure>;
  identifiant: string;
  /** Shows an outcome in the settings screen's message area. */
  onMessage(text: string, error?: boolean): void;
  /** A restore replaced the data: adopt the identity (merged over the defaults) and recount. */
  onRestored(structure: Structure | null): void;
}

/** "Exporter sauvegarde AES-256-GCM" and "Restaurer sauvegarde", with their dialog. */
export function BackupButtons(p: BackupButtonsProps) {
  const [dialog, setDialog] = useState<{ mode: BackupMode; fileText: string } | null>(null);
  const chooser = useRef<HTMLInputElement>(null);

  const chosen = async (el: HTMLInputElement) => {
    const file = el.files?.[0];
    el.value = '';
    if (!file) return;
    try {
      setDialog({ mode: 'restore', fileText: await file.text() });
    } catch {
      p.onMessage('Impossible de lire ce fichier.', true);
    }
  };

  return (
    <>
      <button type="button" class="nv-btn" data-testid="btn-exporter-sauvegarde" onClick={() => setDialog({ mode: 'export', fileText: '' })}>
        Exporter sauvegarde AES-256-GCM
      </button>
      <button type="button" class="nv-btn" data-testid="btn-restaurer-sauvegarde" onClick={() => chooser.current?.click()}>
        Restaurer sauvegarde
      </button>
      <input
        ref={chooser}
        type="file"
        accept="application/json,.json"
        hidden
        data-testid="fichier-sauvegarde"
        onChange={(e) => void chosen(e.currentTarget)}
      />
      {dialog && (
        <BackupDialog
          mode={dialog.mode}
          fileText={dialog.fileText}
          structure={p.structure}
          identifiant={p.identifiant}
          onClose={() => setDialog(null)}
          onExported={(message, saved) => {
            setDialog(null);
            p.onMessage(message, !saved);
          }}
          onRestored={(message, structure) => {
            setDialog(null);
            p.onRestored(structure ? mergeStructure(structure) : null);
            p.onMessage(message);
          }}
        />
      )}
    </>
  );
}
