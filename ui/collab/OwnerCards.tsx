// The owner's collaboration blocks on the `equipe` screen: the server card (with the screen's
// message box), the current invitation and the code check form.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { Icon } from '../kit/Icon';
import { roleLabel } from '../access/roles';
import type { Invitation } from '../access/invitations';
import { openMessagingLink } from '../platform/messaging';
import { qrDataUri } from './qr';
import { invitationMessage, localTimeOfDay, NOT_SHARED_YET } from './invitationText';
import type { ServerStatus, WifiSession } from './serverStatus';
import './collab.css';

export function ServerCard(props: {
  status: ServerStatus;
  onToggle: () => void;
  onRevoke: (s: WifiSession) => void;
  busy: boolean;
  /** The screen's message box. */
  children: ComponentChildren;
}) {
  const { status } = props;
  const n = status.sessions.length;
  return (
    <div class="acc-card acc-wide col-server">
      <h3 class="acc-card-title">Partage Wi-Fi local multi-appareils</h3>
      <p class="col-text">
        Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent via leur navigateur ou QR
        Code sur le même réseau Wi-Fi.
      </p>
      <div class="col-server-row">
        <span data-testid="badge-serveur-wifi" class={status.actif ? 'acc-badge acc-green' : 'acc-badge col-grey'}>
          {status.actif ? `Actif · ${status.url_base}` : 'Serveur Wi-Fi arrêté'}
        </span>
        <button
          type="button"
          data-testid="btn-toggle-wifi"
          class={status.actif ? 'nv-btn nv-strong nv-danger' : 'nv-btn nv-strong nv-primary'}
          disabled={props.busy}
          aria-busy={props.busy}
          onClick={props.onToggle}
        >
          <Icon name="equipe" /> {status.actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
        </button>
      </div>
      {props.children}
      {status.erreur_disque && (
        <p class="nv-message nv-error" role="alert" data-testid="erreur-disque-wifi">
          {status.erreur_disque}
        </p>
      )}
      {status.actif && (
        <div class="col-frame">
          <h4 class="col-frame-title">Appareils secondaires connectés ({n})</h4>
          {n === 0 ? (
            <p class="col-text">
              Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui son QR Code ou son lien
              d'invitation (15 min).
            </p>
          ) : (
            <div class="acc-table-wrap" role="region" tabIndex={0} aria-label="Appareils secondaires connectés">
              <table class="acc-table" data-testid="table-sessions-wifi">
                <thead>
                  <tr>
                    <th>Collaborateur</th>
                    <th>Rôle</th>
                    <th>Appareil</th>
                    <th>Dernière activité</th>
                    <th>Action</th>
                  </tr>
                </thead>
                <tbody>
                  {status.sessions.map((s) => (
                    <tr key={s.token}>
                      <td>
                        {s.nom_complet} ({s.identifiant})
                      </td>
                      <td>{roleLabel(s.role)}</td>
                      <td>{s.device_label}</td>
                      <td>{localTimeOfDay(s.derniere_activite_ms)}</td>
                      <td>
                        <button type="button" class="nv-btn nv-strong nv-small nv-danger" onClick={() => props.onRevoke(s)}>
                          Révoquer cet appareil
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

/** When an invitation has no number of its own: no recipient, the user picks one in the messaging app. */
export const DEFAULT_MESSAGING_NUMBER = '';

async function copy(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function InvitationBlock(props: {
  invitation: Invitation;
  /** The invitation with its link on the server's address; null while sharing is off. */
  shareable: Invitation | null;
  productName: string;
  networkName: string;
  ownerName: string;
  onMessage: (text: string) => void;
}) {
  const inv = props.shareable;
  if (!inv) {
    return (
      <div class="col-invitation" data-testid="bloc-invitation">
        <div class="col-invitation-text">
          <p>
            Code d'invitation 15 minutes : <strong data-testid="code-invitation-genere">{props.invitation.code}</strong>
          </p>
          <p class="col-unshared" role="status" data-testid="invitation-partage-inactif">
            {NOT_SHARED_YET}
          </p>
        </div>
      </div>
    );
  }
  const message = invitationMessage(inv, { productName: props.productName, networkName: props.networkName, ownerName: props.ownerName });
  return (
    <div class="col-invitation" data-testid="bloc-invitation">
      <div class="col-invitation-text">
        <p>
          Code d'invitation 15 minutes : <strong data-testid="code-invitation-genere">{inv.code}</strong>
        </p>
        <p class="col-link">
          Lien exact : <span data-testid="lien-invitation-genere">{inv.lien_local}</span>
        </p>
        {/* Focusable: the keyboard scrolls a long message like any other scrolling region. */}
        <pre class="col-message" tabIndex={0} role="region" aria-label="Message d'invitation">
          {message}
        </pre>
        <div class="acc-row-actions col-wrap">
          <button
            type="button"
            class="nv-btn nv-strong nv-small"
            onClick={async () => (await copy(inv.lien_local)) && props.onMessage("Lien d'invitation exact copié dans le presse-papiers.")}
          >
            Copier le lien
          </button>
          <button
            type="button"
            class="nv-btn nv-strong nv-small"
            onClick={async () => (await copy(message)) && props.onMessage("Message d'invitation copié dans le presse-papiers.")}
          >
            Copier l'invitation
          </button>
          <button
            type="button"
            class="nv-btn nv-strong nv-small nv-primary"
            onClick={() => void openMessagingLink(message, inv.telephone_whatsapp || DEFAULT_MESSAGING_NUMBER)}
          >
            Envoyer sur WhatsApp
          </button>
        </div>
      </div>
      <figure class="col-qr">
        <img data-testid="qr-invitation-wifi" src={qrDataUri(inv.lien_local, 200)} width={176} height={176} alt={`QR Code invitation ${inv.code}`} />
        <figcaption>Scanner pour rejoindre</figcaption>
      </figure>
    </div>
  );
}

export function CodeCheckForm(props: { onValidate: (code: string) => Promise<{ ok: boolean; message: string }>; onMessage: (t: string) => void }) {
  const [code, setCode] = useState('');
  const submit = async (e: Event) => {
    e.preventDefault();
    const r = await props.onValidate(code);
    if (r.ok) setCode('');
    props.onMessage(r.message);
  };
  return (
    <form class="col-check" onSubmit={submit} noValidate>
      <h4 class="col-frame-title">Vérifier un code d'invitation (15 minutes)</h4>
      <div class="acc-row-actions">
        <input
          type="text"
          inputMode="numeric"
          pattern="[0-9]*"
          maxLength={6}
          aria-label="Code d'invitation à vérifier"
          data-testid="input-rejoindre-code"
          placeholder="Code à 6 chiffres"
          value={code}
          onInput={(e) => {
            const v = e.currentTarget.value.replace(/\D/g, '').slice(0, 6);
            e.currentTarget.value = v;
            setCode(v);
          }}
        />
        <button type="submit" class="nv-btn nv-strong nv-small" data-testid="btn-valider-code">
          Valider l'invitation
        </button>
      </div>
    </form>
  );
}
