// In-page modal sheets of the workspace: unsaved-input guard (the shell's too), deletion
// confirmation and the phone row menu. No native pop-ups anywhere.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { useBackHandler } from '../platform/backHandlers';
import './workspace.css';

function Modal(props: {
  label: string;
  testId?: string;
  onOutside?: () => void;
  onEscape?: () => void;
  children: ComponentChildren;
  class?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const onEscape = useRef(props.onEscape);
  onEscape.current = props.onEscape;
  // The back key closes the dialog as Escape does; nothing under an open dialog moves.
  useBackHandler(() => (onEscape.current?.(), true));
  useEffect(() => {
    const first = ref.current?.querySelector<HTMLElement>('input, select, textarea, button');
    first?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !onEscape.current) return;
      e.preventDefault();
      onEscape.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div
      class="nv-modal-back"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) props.onOutside?.();
      }}
    >
      <div ref={ref} class={`nv-modal ${props.class ?? ''}`} role="dialog" aria-modal="true" aria-label={props.label} data-testid={props.testId}>
        {props.children}
      </div>
    </div>
  );
}

// The guard's two faces: inside the workspace it can save on the spot; the shell's, when leaving
// for another screen, only stays or leaves.
const GUARD_TEXTS = {
  save: {
    label: 'Modifications non enregistrées',
    testId: 'modal-protection-saisie',
    text: 'Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos modifications ?',
    abandon: 'Abandonner',
    continueId: 'btn-continuer-saisie',
    abandonId: 'btn-abandonner-saisie',
  },
  leave: {
    label: 'Quitter le formulaire en cours',
    testId: 'dialogue-garde-navigation',
    text: 'Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou quitter sans enregistrer ?',
    abandon: 'Quitter sans enregistrer',
    continueId: undefined,
    abandonId: undefined,
  },
} as const;

/** Unsaved input and a way out asked for: continue, abandon, or (given `onSave`) save first. */
export function GuardDialog(props: { busy?: boolean; onContinue: () => void; onAbandon: () => void; onSave?: () => void }) {
  const t = props.onSave ? GUARD_TEXTS.save : GUARD_TEXTS.leave;
  return (
    <Modal label={t.label} testId={t.testId} onEscape={props.onContinue}>
      <h2 class="nv-modal-title">Modifications non enregistrées</h2>
      <p>{t.text}</p>
      <div class="nv-modal-actions">
        <button type="button" class="nv-btn" data-testid={t.continueId} onClick={props.onContinue}>
          Continuer la saisie
        </button>
        <button type="button" class="nv-btn nv-danger" data-testid={t.abandonId} onClick={props.onAbandon}>
          {t.abandon}
        </button>
        {props.onSave && (
          <button
            type="button"
            class="nv-btn nv-primary"
            data-testid="btn-enregistrer-quitter"
            disabled={props.busy}
            onClick={props.onSave}
          >
            Enregistrer
          </button>
        )}
      </div>
    </Modal>
  );
}

export function DeleteDialog(props: { label: string; busy: boolean; onCancel: () => void; onConfirm: () => void }) {
  return (
    <Modal label="Confirmer la suppression" onOutside={props.onCancel} onEscape={props.onCancel}>
      <h2 class="nv-modal-title">Confirmer la suppression</h2>
      <p>
        Voulez-vous supprimer définitivement <strong>{props.label}</strong> ? Cette opération est enregistrée dans le
        journal d'audit SHA-256.
      </p>
      <div class="nv-modal-actions">
        <button type="button" class="nv-btn" onClick={props.onCancel}>
          Annuler
        </button>
        <button
          type="button"
          class="nv-btn nv-danger"
          data-testid="confirmer-suppression"
          disabled={props.busy}
          onClick={props.onConfirm}
        >
          Confirmer la suppression
        </button>
      </div>
    </Modal>
  );
}

export function RowActionSheet(props: {
  moduleId: string;
  label: string;
  canWrite: boolean;
  canDelete: boolean;
  onClose: () => void;
  onOpen: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onPdf: () => void;
  onPrint: () => void;
}) {
  return (
    <Modal label={`Actions : ${props.label}`} onOutside={props.onClose} onEscape={props.onClose} class="ws-sheet">
      <div class="ws-sheet-menu" data-testid={`menu-actions-ligne-${props.moduleId}`}>
        <div class="ws-sheet-bar">
          <button type="button" class="nv-btn nv-ghost" data-testid="btn-retour-actions-ligne" onClick={props.onClose}>
            Retour
          </button>
          <strong class="ws-sheet-label">{props.label}</strong>
          <button type="button" class="nv-btn nv-ghost" data-testid="btn-fermer-actions-ligne" onClick={props.onClose}>
            Fermer
          </button>
        </div>
        <button type="button" class="ws-sheet-item" data-testid={`action-ouvrir-${props.moduleId}`} onClick={props.onOpen}>
          Ouvrir la fiche détaillée
        </button>
        {props.canWrite && (
          <button type="button" class="ws-sheet-item" onClick={props.onEdit}>
            Modifier l'enregistrement
          </button>
        )}
        <button type="button" class="ws-sheet-item" data-testid={`action-pdf-ligne-${props.moduleId}`} onClick={props.onPdf}>
          Consulter / PDF A4 interne
        </button>
        <button type="button" class="ws-sheet-item" onClick={props.onPrint}>
          Imprimer A4
        </button>
        {props.canDelete && (
          <button type="button" class="ws-sheet-item ws-sheet-danger" onClick={props.onDelete}>
            Supprimer
          </button>
        )}
      </div>
    </Modal>
  );
}

export { Modal };
