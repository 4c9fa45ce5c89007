// Settings: organisation identity, document visuals, document orientation, the hour the hotel
// day changes, form display and example data. Edits change the in-memory identity at once;
// buttons store it.
import { useRef, useState } from 'preact/hooks';
import { eraseExamples, loadExamples } from '../store/source';
import type { Structure } from '../domain/identity';
import { saveStructure } from '../store/identity';
import { DayChangeCard, DisplayCard, IdentityCard, IMAGES, OrientationCard, SettingsMessage, SettingsTabs, VisualsCard, type ImageKind } from './SettingsCards';

export const DEFAULT_SAVE_MESSAGE = 'Identité et préférences documentaires enregistrées.';
export const IMAGE_IMPORTED = 'Visuel importé et activé pour vos documents A4.';
export const IMAGE_FAILED = 'Impossible de charger ce fichier image.';
export const MANUSCRIPT_MESSAGE = 'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';
export { IMAGE_TYPES } from './SettingsCards';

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

  return (
    <section data-testid="ecran-parametres">
      {p.phone && <SettingsTabs />}
      {message.text && <SettingsMessage text={message.text} error={message.error} onClose={() => setMessage('')} />}
      <IdentityCard s={s} edit={(patch) => p.onStructure({ ...s, ...patch })} onStructure={p.onStructure} onSave={() => void save(s)} />
      <VisualsCard
        s={s}
        inputRef={(kind) => (el) => {
          inputs.current[kind] = el;
        }}
        onPick={(kind) => inputs.current[kind]?.click()}
        onImport={(kind, input) => void importImage(kind, input)}
        onSave={(record) => void save(record)}
        onManuscript={() => void save({ ...s, apposerSignature: false, apposerCachet: false }, MANUSCRIPT_MESSAGE)}
      />
      <OrientationCard onMessage={(t) => setMessage(t)} />
      <DayChangeCard onMessage={setMessage} />
      <DisplayCard p={p} busy={busy} onMessage={setMessage} onExamples={(erase) => void examples(erase)} />
    </section>
  );
}
