// The cards of the settings screen (identity, document visuals, orientation, the hotel day,
// display and data) and its phone tabs and message box. The screen holds the state and the saving.
import type { Ref } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { dayChangeText } from '../frontdesk/hotelDay';
import { readHotelDaySettings, writeDayChange } from '../frontdesk/hotelToday';
import { BackupButtons } from '../exchange/BackupDialog';
import { COUNTRIES, countryLabel, withCountry, type Structure } from '../domain/identity';
import { OrientationSettings } from '../documents/OrientationSettings';
import type { SettingsScreenProps } from './SettingsScreen';

export const IMAGE_TYPES = 'image/png,image/jpeg,image/webp';

export type ImageKind = 'logo' | 'signature' | 'cachet';

export const IMAGES: readonly { kind: ImageKind; field: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl'; flag: 'afficherLogo' | 'apposerSignature' | 'apposerCachet'; button: string; check: string; alt: string }[] = [
  { kind: 'logo', field: 'logoDataUrl', flag: 'afficherLogo', button: 'Importer mon logo', check: ' Afficher mon logo sur les PDF', alt: 'Aperçu logo' },
  { kind: 'signature', field: 'signatureDataUrl', flag: 'apposerSignature', button: 'Importer ma signature', check: ' Apposer ma signature', alt: 'Aperçu signature' },
  { kind: 'cachet', field: 'cachetDataUrl', flag: 'apposerCachet', button: 'Importer mon cachet', check: ' Apposer mon cachet', alt: 'Aperçu cachet' },
];

const CARDS = [
  { id: 'param-identite', label: 'Identité' },
  { id: 'param-visuels', label: 'Visuels A4' },
  { id: 'param-orientation', label: 'Orientation' },
  { id: 'param-journee', label: 'Journée' },
  { id: 'param-affichage', label: 'Affichage' },
] as const;

const jump = (id: string) => document.getElementById(id)?.scrollIntoView({ behavior: 'smooth', block: 'start' });

/** On a phone, one tab per card: a tap scrolls to it. */
export function SettingsTabs() {
  return (
    <div class="nv-tabs" role="tablist" aria-label="Rubriques des paramètres">
      {CARDS.map((c) => (
        <button key={c.id} type="button" role="tab" class="nv-btn" onClick={() => jump(c.id)}>
          {c.label}
        </button>
      ))}
    </div>
  );
}

export function SettingsMessage({ text, error, onClose }: { text: string; error: boolean; onClose: () => void }) {
  return (
    <div class={error ? 'nv-message nv-error' : 'nv-message'} role={error ? 'alert' : 'status'} data-testid="message-parametres">
      <span>{text}</span>
      <button type="button" class="nv-btn" onClick={onClose}>
        Fermer
      </button>
    </div>
  );
}

export interface IdentityCardProps {
  s: Structure;
  edit: (patch: Partial<Structure>) => void;
  onStructure: (s: Structure) => void;
  onSave: () => void;
}

export function IdentityCard({ s, edit, onStructure, onSave }: IdentityCardProps) {
  return (
    <div class="nv-card" id="param-identite">
      <h2>Identité de votre entreprise et documents A4</h2>
      <div class="nv-grid2">
        <label class="nv-field">
          <span>Entreprise *</span>
          <input value={s.nomOrganisme} onInput={(e) => edit({ nomOrganisme: e.currentTarget.value })} />
        </label>
        <label class="nv-field">
          <span>Pays & devise</span>
          <select value={s.paysCode} onChange={(e) => onStructure(withCountry(s, e.currentTarget.value))}>
            {COUNTRIES.map((c) => (
              <option key={c.code} value={c.code}>
                {countryLabel(c)}
              </option>
            ))}
          </select>
        </label>
        <label class="nv-field">
          <span>Ville signature</span>
          <input value={s.villeSignature} onInput={(e) => edit({ villeSignature: e.currentTarget.value })} />
        </label>
        <label class="nv-field">
          <span>Fonction</span>
          <input value={s.signataireFonction} onInput={(e) => edit({ signataireFonction: e.currentTarget.value })} />
        </label>
        <label class="nv-field">
          <span>Signataire</span>
          <input value={s.signataireNom} onInput={(e) => edit({ signataireNom: e.currentTarget.value })} />
        </label>
        <label class="nv-field">
          <span>Mentions en-tête A4</span>
          <textarea rows={3} value={s.mentionsDroite} onInput={(e) => edit({ mentionsDroite: e.currentTarget.value })} />
        </label>
      </div>
      <button type="button" class="nv-btn nv-primary" onClick={onSave}>
        Enregistrer l'identité
      </button>
    </div>
  );
}

export interface VisualsCardProps {
  s: Structure;
  /** The hidden file inputs, one per image, opened by their buttons. */
  inputRef: (kind: ImageKind) => Ref<HTMLInputElement>;
  onPick: (kind: ImageKind) => void;
  onImport: (kind: ImageKind, input: HTMLInputElement) => void;
  onSave: (record: Structure) => void;
  onManuscript: () => void;
}

export function VisualsCard({ s, inputRef, onPick, onImport, onSave, onManuscript }: VisualsCardProps) {
  return (
    <div class="nv-card" id="param-visuels">
      <h2>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
      {IMAGES.map((img) => (
        <div class="nv-visual" key={img.kind}>
          <input
            type="file"
            accept={IMAGE_TYPES}
            hidden
            data-testid={`fichier-${img.kind}`}
            ref={inputRef(img.kind)}
            onChange={(e) => onImport(img.kind, e.currentTarget)}
          />
          <button type="button" class="nv-btn" onClick={() => onPick(img.kind)}>
            {img.button}
          </button>
          <label>
            <input type="checkbox" checked={s[img.flag] === true} onChange={(e) => onSave({ ...s, [img.flag]: e.currentTarget.checked })} />
            {img.check}
          </label>
          {s[img.field] && <img class="nv-thumb" src={s[img.field]} alt={img.alt} />}
        </div>
      ))}
      <div class="nv-row" style={{ marginTop: '12px' }}>
        <button type="button" class="nv-btn" onClick={onManuscript}>
          Retour au manuscrit
        </button>
      </div>
    </div>
  );
}

export function OrientationCard({ onMessage }: { onMessage: (text: string) => void }) {
  return (
    <div class="nv-card" id="param-orientation">
      <h2>Orientation par défaut des impressions et exports PDF</h2>
      <p class="nv-muted" style={{ margin: 0 }}>
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la
        modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      <OrientationSettings onMessage={onMessage} />
    </div>
  );
}

/**
 * "Changement de journée": the hour the hotel date turns (06:00 by default), so that a guest
 * arriving after midnight still counts on the evening's day.
 */
export function DayChangeCard({ onMessage }: { onMessage: (text: string, error?: boolean) => void }) {
  const [value, setValue] = useState('');
  useEffect(() => {
    let live = true;
    void readHotelDaySettings().then((s) => live && setValue((v) => v || dayChangeText(s.changeMinutes)));
    return () => {
      live = false;
    };
  }, []);
  const save = async () => {
    try {
      const stored = await writeDayChange(value);
      setValue(stored);
      onMessage(`Changement de journée enregistré : la date hôtel change chaque jour à ${stored}.`);
    } catch (e) {
      onMessage(e instanceof Error ? e.message : String(e), true);
    }
  };
  return (
    <div class="nv-card" id="param-journee">
      <h2>Changement de journée</h2>
      <p class="nv-muted" style={{ margin: 0 }}>
        La date hôtel ne change pas à minuit : un client arrivé à 1 h compte encore pour la veille. Elle change à l'heure choisie ici, ou plus tôt quand un
        gestionnaire clôture la journée.
      </p>
      <div class="nv-row">
        <label class="nv-field" style={{ marginBottom: 0 }}>
          <span>Changement de journée</span>
          <input type="time" step={60} value={value} data-testid="param-changement-journee" onInput={(e) => setValue(e.currentTarget.value)} />
        </label>
        <button type="button" class="nv-btn nv-primary" data-testid="btn-enregistrer-changement-journee" onClick={() => void save()}>
          Enregistrer l'heure
        </button>
      </div>
    </div>
  );
}

export interface DisplayCardProps {
  p: SettingsScreenProps;
  busy: boolean;
  onMessage: (text: string, error?: boolean) => void;
  onExamples: (erase: boolean) => void;
}

/** One form measurement as a slider, saved for the account as it moves. */
function FormPrefSlider(props: { p: SettingsScreenProps; field: 'hauteurChampPx' | 'espacementLibellePx'; label: string; min: number; max: number }) {
  const { p, field } = props;
  return (
    <label class="nv-slider">
      <span>
        {props.label} ({p.formPrefs[field]} {p.phone ? 'dp' : 'px'})
      </span>
      <input
        type="range"
        min={props.min}
        max={props.max}
        step={1}
        value={p.formPrefs[field]}
        onInput={(e) => p.onFormPrefs({ ...p.formPrefs, [field]: Number(e.currentTarget.value) })}
      />
    </label>
  );
}

export function DisplayCard({ p, busy, onMessage, onExamples }: DisplayCardProps) {
  return (
    <div class="nv-card" id="param-affichage">
      <h2>Affichage des formulaires, sauvegardes chiffrées et exemples</h2>
      <FormPrefSlider p={p} field="hauteurChampPx" label="Hauteur" min={40} max={56} />
      <FormPrefSlider p={p} field="espacementLibellePx" label="Écart libellé" min={2} max={16} />
      <div class="nv-card" style={{ background: 'var(--orvela-page)' }}>
        <h3>Aperçu immédiat (mémorisé pour votre compte)</h3>
        <label class="nv-field" style={{ marginBottom: 0 }}>
          <span>Exemple de libellé</span>
          <input
            readOnly
            value={p.phone ? 'Saisie 40 dp / 2 dp — compacte et confortable' : 'Saisie confortable 16 px — hauteur et espacement appliqués'}
          />
        </label>
      </div>
      <div class="nv-row">
        <button type="button" class="nv-btn" onClick={p.onResetFormPrefs}>
          {p.phone ? 'Rétablir par défaut (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
        </button>
        <BackupButtons
          structure={p.structure}
          identifiant={p.identifiant}
          onMessage={onMessage}
          onRestored={(restored) => {
            if (restored) p.onStructure(restored);
            p.onDataChanged();
          }}
        />
        <button type="button" class="nv-btn" disabled={busy} onClick={() => onExamples(false)}>
          Générer des exemples
        </button>
        <button type="button" class="nv-btn nv-danger" disabled={busy} onClick={() => onExamples(true)}>
          Effacer les exemples
        </button>
      </div>
    </div>
  );
}
