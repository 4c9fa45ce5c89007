// Settings: organisation identity, document visuals, document orientation, form display and
// example data. Edits change the in-memory identity at once; buttons store it.
import { useRef, useState } from 'preact/hooks';
import { eraseExamples, loadExamples } from '../store/examples';
import { BackupButtons } from '../exchange/BackupDialog';
import { COUNTRIES, countryLabel, withCountry, type Structure } from '../domain/identity';
import { saveStructure } from '../store/identity';
import { OrientationSettings } from '../documents/OrientationSettings';

export const DEFAULT_SAVE_MESSAGE = 'Identité et préférences documentaires enregistrées.';
export const IMAGE_IMPORTED = 'Visuel importé et activé pour vos documents A4.';
export const IMAGE_FAILED = 'Impossible de charger ce fichier image.';
export const MANUSCRIPT_MESSAGE = 'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';
export const IMAGE_TYPES = 'image/png,image/jpeg,image/webp';

/** What a failed save says: the cause, and that nothing typed was lost. */
export function saveFailedText(e: unknown): string {
  const cause = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
  return `Enregistrement impossible${cause ? ` : ${cause}` : ''}. Vos saisies restent affichées ; réessayez.`;
}

export interface FormPrefs {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

export interface SettingsScreenProps {
  structure: Structure;
  /** Adopts a record in memory: every screen sees it at once. */
  onStructure(s: Structure): void;
  identifiant: string;
  phone: boolean;
  formPrefs: FormPrefs;
  onFormPrefs(p: FormPrefs): void;
  onResetFormPrefs(): void;
  /** Example records were added or removed. */
  onDataChanged(): void;
  /** The identity was stored (the collaboration server republishes it). */
  onSaved?(): void;
}

type ImageKind = 'logo' | 'signature' | 'cachet';

const IMAGES: readonly { kind: ImageKind; field: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl'; flag: 'afficherLogo' | 'apposerSignature' | 'apposerCachet'; button: string; check: string; alt: string }[] = [
  { kind: 'logo', field: 'logoDataUrl', flag: 'afficherLogo', button: 'Importer mon logo', check: ' Afficher mon logo sur les PDF', alt: 'Aperçu logo' },
  { kind: 'signature', field: 'signatureDataUrl', flag: 'apposerSignature', button: 'Importer ma signature', check: ' Apposer ma signature', alt: 'Aperçu signature' },
  { kind: 'cachet', field: 'cachetDataUrl', flag: 'apposerCachet', button: 'Importer mon cachet', check: ' Apposer mon cachet', alt: 'Aperçu cachet' },
];

const CARDS = [
  { id: 'param-identite', label: 'Identité' },
  { id: 'param-visuels', label: 'Visuels A4' },
  { id: 'param-orientation', label: 'Orientation' },
  { id: 'param-affichage', label: 'Affichage' },
] as const;

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(IMAGE_FAILED)));
    reader.onerror = () => reject(reader.error ?? new Error(IMAGE_FAILED));
    reader.readAsDataURL(file);
  });
}

export function SettingsScreen(p: SettingsScreenProps) {
  const [message, setMessageState] = useState<{ text: string; error: boolean }>({ text: '', error: false });
  const setMessage = (text: string, error = false) => setMessageState({ text, error });
  const [busy, setBusy] = useState(false);
  const inputs = useRef<Partial<Record<ImageKind, HTMLInputElement | null>>>({});
  const s = p.structure;
  // The image is read asynchronously: merge it into the identity as it is then, not as it was.
  const latest = useRef(s);
  latest.current = s;
  const unit = p.phone ? 'dp' : 'px';

  /**
   * Adopts, stores, journals, then confirms. A store failure keeps the in-memory change (the form
   * stays as typed) and says why instead of confirming.
   */
  const save = async (record: Structure, text = DEFAULT_SAVE_MESSAGE, failure?: string): Promise<boolean> => {
    p.onStructure(record);
    try {
      await saveStructure(record, p.identifiant);
    } catch (e) {
      setMessage(failure ?? saveFailedText(e), true);
      return false;
    }
    setMessage(text);
    p.onSaved?.();
    return true;
  };

  const edit = (patch: Partial<Structure>) => p.onStructure({ ...s, ...patch });

  const importImage = async (kind: ImageKind, input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Cleared at once so that choosing the same file again fires a new change.
    input.value = '';
    if (!file) return;
    const image = IMAGES.find((i) => i.kind === kind)!;
    try {
      const url = await readAsDataUrl(file);
      await save({ ...latest.current, [image.field]: url, [image.flag]: true }, IMAGE_IMPORTED, IMAGE_FAILED);
    } catch {
      setMessage(IMAGE_FAILED, true);
    }
  };

  const examples = async (erase: boolean) => {
    setBusy(true);
    try {
      const n = erase ? await eraseExamples(p.identifiant || 'proprietaire') : await loadExamples(p.identifiant || 'proprietaire');
      p.onDataChanged();
      setMessage(erase ? `${n} exemples supprimés (vos fiches réelles sont préservées).` : `${n} exemples créés.`);
    } catch (e) {
      setMessage(e instanceof Error ? e.message : String(e), true);
    } finally {
      setBusy(false);
    }
  };

  const jump = (id: string) => document.getElementById(id)?.scrollIntoView({ behavior: 'smooth', block: 'start' });

  return (
    <section data-testid="ecran-parametres">
      {p.phone && (
        <div class="nv-tabs" role="tablist" aria-label="Rubriques des paramètres">
          {CARDS.map((c) => (
            <button key={c.id} type="button" role="tab" class="nv-btn" onClick={() => jump(c.id)}>
              {c.label}
            </button>
          ))}
        </div>
      )}
      {message.text && (
        <div
          class={message.error ? 'nv-message nv-error' : 'nv-message'}
          role={message.error ? 'alert' : 'status'}
          data-testid="message-parametres"
        >
          <span>{message.text}</span>
          <button type="button" class="nv-btn" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}

      <div class="nv-card" id="param-identite">
        <h2>Identité de votre entreprise et documents A4</h2>
        <div class="nv-grid2">
          <label class="nv-field">
            <span>Entreprise *</span>
            <input value={s.nomOrganisme} onInput={(e) => edit({ nomOrganisme: e.currentTarget.value })} />
          </label>
          <label class="nv-field">
            <span>Pays & devise</span>
            <select value={s.paysCode} onChange={(e) => p.onStructure(withCountry(s, e.currentTarget.value))}>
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
        <button type="button" class="nv-btn nv-primary" onClick={() => void save(s)}>
          Enregistrer l'identité
        </button>
      </div>

      <div class="nv-card" id="param-visuels">
        <h2>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
        {IMAGES.map((img) => (
          <div class="nv-visual" key={img.kind}>
            <input
              type="file"
              accept={IMAGE_TYPES}
              hidden
              data-testid={`fichier-${img.kind}`}
              ref={(el) => {
                inputs.current[img.kind] = el;
              }}
              onChange={(e) => void importImage(img.kind, e.currentTarget)}
            />
            <button type="button" class="nv-btn" onClick={() => inputs.current[img.kind]?.click()}>
              {img.button}
            </button>
            <label>
              <input type="checkbox" checked={s[img.flag] === true} onChange={(e) => void save({ ...s, [img.flag]: e.currentTarget.checked })} />
              {img.check}
            </label>
            {s[img.field] && <img class="nv-thumb" src={s[img.field]} alt={img.alt} />}
          </div>
        ))}
        <div class="nv-row" style={{ marginTop: '12px' }}>
          <button
            type="button"
            class="nv-btn"
            onClick={() => void save({ ...s, apposerSignature: false, apposerCachet: false }, MANUSCRIPT_MESSAGE)}
          >
            Retour au manuscrit
          </button>
        </div>
      </div>

      <div class="nv-card" id="param-orientation">
        <h2>Orientation par défaut des impressions et exports PDF</h2>
        <p class="nv-muted" style={{ margin: 0 }}>
          Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la
          modifier à tout moment juste avant d'imprimer ou d'exporter.
        </p>
        <OrientationSettings onMessage={(t) => setMessage(t)} />
      </div>

      <div class="nv-card" id="param-affichage">
        <h2>Affichage des formulaires, sauvegardes chiffrées et exemples</h2>
        <label class="nv-slider">
          <span>
            Hauteur ({p.formPrefs.hauteurChampPx} {unit})
          </span>
          <input
            type="range"
            min={40}
            max={56}
            step={1}
            value={p.formPrefs.hauteurChampPx}
            onInput={(e) => p.onFormPrefs({ ...p.formPrefs, hauteurChampPx: Number(e.currentTarget.value) })}
          />
        </label>
        <label class="nv-slider">
          <span>
            Écart libellé ({p.formPrefs.espacementLibellePx} {unit})
          </span>
          <input
            type="range"
            min={2}
            max={16}
            step={1}
            value={p.formPrefs.espacementLibellePx}
            onInput={(e) => p.onFormPrefs({ ...p.formPrefs, espacementLibellePx: Number(e.currentTarget.value) })}
          />
        </label>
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
            structure={s}
            identifiant={p.identifiant}
            onMessage={setMessage}
            onRestored={(restored) => {
              if (restored) p.onStructure(restored);
              p.onDataChanged();
            }}
          />
          <button type="button" class="nv-btn" disabled={busy} onClick={() => void examples(false)}>
            Générer des exemples
          </button>
          <button type="button" class="nv-btn nv-danger" disabled={busy} onClick={() => void examples(true)}>
            Effacer les exemples
          </button>
        </div>
      </div>
    </section>
  );
}
