// The connection banner of a collaborator device, above the header, with the changes the
// server refused until the user has read them.
import { roleLabel } from '../access/roles';
import { conflictModuleName } from '../domain/conflict';
import { refusalMessage, type LoadProgress, type RefusedEntry } from './collaboratorClient';
import './collab.css';

export function ConnectionBanner(props: {
  online: boolean;
  nomComplet: string;
  role: string;
  queued: number;
  onSync: () => void;
  onSignOut: () => void;
  refused?: readonly RefusedEntry[];
  onDismissRefused?: (op_uuid: string) => void;
  /** The first load of the server's tables, while it lasts. */
  loading?: LoadProgress | null;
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
      {props.loading && <LoadingLine progress={props.loading} />}
      <button type="button" data-testid="btn-sync-wifi-maintenant" onClick={props.onSync}>
        Synchroniser
      </button>
      <button type="button" data-testid="btn-deconnexion-wifi" onClick={props.onSignOut}>
        Déconnexion
      </button>
      {props.refused && props.refused.length > 0 && (
        <ul data-testid="refus-wifi" style={{ flexBasis: '100%', margin: 0, paddingLeft: '18px' }}>
          {props.refused.map((r) => (
            <li key={r.op_uuid} data-op={r.op_uuid} title={r.id}>
              {conflictModuleName(r.table)} · {refusalMessage(r.raison)}{' '}
              <button type="button" onClick={() => props.onDismissRefused?.(r.op_uuid)}>
                Fermer
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** "Chargement des fiches… 42 %": a whole hotel takes a while to reach a phone the first time. */
export function loadingText(progress: LoadProgress): string {
  return progress.percent === null ? 'Chargement des fiches…' : `Chargement des fiches… ${progress.percent} %`;
}

function LoadingLine({ progress }: { progress: LoadProgress }) {
  return (
    <span class="col-banner-loading" data-testid="chargement-fiches-wifi" role="status">
      {loadingText(progress)}
      <progress max={100} value={progress.percent ?? undefined} aria-label="Chargement des fiches" />
    </span>
  );
}
