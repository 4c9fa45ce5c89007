// Above every view: the way back to the list (a context bar on phones) and the one message area.
import type { WorkspaceView } from './viewState';

export function ViewChrome(p: {
  view: WorkspaceView;
  phone: boolean;
  title: string;
  message: string;
  onLeave: () => void;
  onCloseMessage: () => void;
}) {
  return (
    <>
      {p.view !== 'liste' &&
        (p.phone ? (
          <div class="ws-context-bar" data-testid="barre-contextuelle-module">
            <button type="button" class="nv-btn nv-ghost" data-testid="btn-retour-vue-module" onClick={p.onLeave}>
              Retour
            </button>
            <span class="ws-context-title">{p.title}</span>
            <button type="button" class="nv-btn nv-ghost" data-testid="btn-fermer-vue-module" onClick={p.onLeave}>
              {p.view === 'formulaire' ? 'Annuler' : 'Fermer'}
            </button>
          </div>
        ) : (
          <div class="ws-back-row">
            <button type="button" class="nv-btn nv-ghost" data-testid="btn-retour-vue-module" onClick={p.onLeave}>
              <span aria-hidden="true">←</span> Retour à la liste
            </button>
          </div>
        ))}

      {p.message && (
        <div class="nv-message" role="status" data-testid="message-info-module">
          <span>{p.message}</span>
          <button type="button" class="nv-btn nv-ghost" aria-label="Fermer le message" onClick={p.onCloseMessage}>
            Fermer
          </button>
        </div>
      )}
    </>
  );
}
