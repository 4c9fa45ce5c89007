// The connection banner of a collaborator device, above the header.
import { roleLabel } from '../access/roles';
import './collab.css';

export function ConnectionBanner(props: {
  online: boolean;
  nomComplet: string;
  role: string;
  queued: number;
  onSync: () => void;
  onSignOut: () => void;
}) {
  return (
    <div
      class={props.online ? 'col-banner col-banner-online' : 'col-banner col-banner-offline'}
      data-testid="banniere-wifi-secondaire"
      role="region"
      aria-label="Connexion Wi-Fi équipe"
    >
      <span class="col-banner-status" data-testid="statut-wifi-secondaire" role="status">
        {props.online ? 'Connecté au Wi-Fi équipe' : 'Hors ligne (brouillons locaux actifs)'} · {props.nomComplet} ({roleLabel(props.role)})
        {props.queued > 0 && (
          <strong data-testid="compteur-brouillons-wifi"> · {props.queued} opération(s) en attente</strong>
        )}
      </span>
      <button type="button" data-testid="btn-sync-wifi-maintenant" onClick={props.onSync}>
        Synchroniser
      </button>
      <button type="button" data-testid="btn-deconnexion-wifi" onClick={props.onSignOut}>
        Déconnexion
      </button>
    </div>
  );
}
