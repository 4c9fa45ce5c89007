// The on-screen rendering of a certificate or diploma, in a modal dialog, with its PDF download.
import { useEffect, useRef } from 'preact/hooks';
import { useBackHandler } from '../platform/backHandlers';
import { TRAINING_MARK } from '../documents/tableDocument';
import { ISSUER } from './issuer';
import { titleTexts, type TitleRequest } from './titles';

export interface TitlePreviewProps {
  request: TitleRequest;
  busy: boolean;
  onDownload: () => void;
  onClose: () => void;
}

export function TitlePreview(p: TitlePreviewProps) {
  const t = titleTexts(p.request);
  const ref = useRef<HTMLDivElement>(null);
  const close = useRef(p.onClose);
  close.current = p.onClose;
  // The back step and Escape close the dialog; the focus starts inside it.
  useBackHandler(() => (close.current(), true));
  useEffect(() => {
    ref.current?.querySelector<HTMLElement>('button')?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div class="nv-modal-back">
      <div ref={ref} class="nv-modal tr-title-modal" role="dialog" aria-modal="true" aria-label="Titre officiel ORVELA" data-testid="apercu-titre">
        <div class="tr-title-head">
          <h2>{t.entete}</h2>
          <button type="button" class="nv-btn" onClick={p.onClose}>
            Fermer
          </button>
        </div>
        <TitleCard request={p.request} />
        <div class="nv-modal-actions">
          <button type="button" class="nv-btn nv-primary" disabled={p.busy} data-testid="telecharger-titre-pdf" onClick={p.onDownload}>
            Télécharger en PDF officiel
          </button>
        </div>
      </div>
    </div>
  );
}

export function TitleCard({ request }: { request: TitleRequest }) {
  const t = titleTexts(request);
  return (
    <article class="tr-title" data-testid="rendu-titre">
      <div class="tr-title-watermark" data-testid="titre-filigrane">
        {TRAINING_MARK}
      </div>
      <div class="tr-title-band" aria-hidden="true" />
      <header class="tr-title-header">
        <div class="tr-title-issuer">
          <strong>{ISSUER.nom}</strong>
          <em>{ISSUER.slogan}</em>
          <span>WhatsApp officiel : {ISSUER.whatsapp}</span>
        </div>
        <img class="tr-title-logo" src={ISSUER.logo} alt={`Logo ${ISSUER.nom}`} />
        <div class="tr-title-refs">
          <span>
            <strong>Réf. :</strong> {request.reference}
          </span>
          <span>Réussite : {request.dateReussite}</span>
          <span>Délivré le : {request.dateDelivrance}</span>
        </div>
      </header>
      <h3 class="tr-title-name">{t.titre}</h3>
      <p class="tr-title-learner">{request.apprenant}</p>
      <p class="tr-title-statement">{t.declarationApercu}</p>
      <div class="tr-title-signature">
        <span>
          Fait à {ISSUER.ville}, le {request.dateDelivrance}
        </span>
        <strong class="tr-title-for">POUR {ISSUER.nom}</strong>
        <strong>{ISSUER.signataireTitre}</strong>
        <em class="tr-title-unsigned">Titre de formation, sans signature ni cachet</em>
        <div class="tr-title-line" aria-hidden="true" />
        <strong class="tr-title-signatory">{ISSUER.signataireNom}</strong>
      </div>
    </article>
  );
}
