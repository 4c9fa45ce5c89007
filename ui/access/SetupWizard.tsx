// First-run set-up on a device without any account: creates the owner and the organisation
// identity in two steps. Progress survives closing the window (draft in the local store); the
// PIN never does.
import { useRef, useState } from 'preact/hooks';
import { COUNTRIES, countryLabel, type Structure } from '../domain/identity';
import { createOwner, type Account } from './accounts';
import { PinField } from './PinField';
import { PRODUCT_NAME } from '../domain/product';
import { clearDraft, loadDraft, saveDraft, setupStructure, validateSetup, type WizardValues } from './setup';
import './access.css';

export interface SetupWizardProps {
  /**
   * Called once the owner, the identity and the journal entry are stored. The shell then opens
   * the session (session key), makes the account current, adopts the identity and goes to the
   * dashboard.
   */
  onDone: (account: Account, structure: Structure) => void;
  appName?: string;
}

type TextField = Exclude<keyof WizardValues, 'etape'>;

export function SetupWizard({ onDone, appName = PRODUCT_NAME }: SetupWizardProps) {
  const [values, setValues] = useState<WizardValues>(loadDraft);
  const [pin, setPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  // The draft is written in the same turn as the change (not in an effect, which runs after paint):
  // a reload or a closed window right after typing keeps the last keystroke.
  const current = useRef(values);
  const update = (next: WizardValues) => {
    current.current = next;
    saveDraft(next);
    setValues(next);
  };

  const set = (field: TextField) => (e: Event) => {
    const value = (e.currentTarget as HTMLInputElement | HTMLSelectElement).value;
    update({ ...current.current, [field]: value });
    setError('');
  };

  const onPin = (setter: (v: string) => void) => (digits: string) => {
    setter(digits);
    setError('');
  };

  const goTo = (etape: 1 | 2) => update({ ...current.current, etape });

  const finish = async (e: Event) => {
    e.preventDefault();
    if (busy) return;
    const invalid = validateSetup(values.identifiant, pin, confirmation);
    if (invalid) {
      setError(invalid);
      return;
    }
    const structure = setupStructure(values);
    setBusy(true);
    try {
      const account = await createOwner(values.identifiant, pin, structure);
      clearDraft();
      onDone(account, structure);
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : String(err));
      setBusy(false);
    }
  };

  return (
    <div class="acc-screen">
      <form class="acc-card acc-wizard" onSubmit={finish} noValidate>
        <h2 class="acc-title acc-ellipsis" title={appName}>
          {appName}
        </h2>
        <p class="acc-subtitle">Initialisation de l'appareil maître</p>

        {values.etape === 1 ? (
          <OwnerStep
            values={values}
            set={set}
            pin={pin}
            onPin={onPin(setPin)}
            confirmation={confirmation}
            onConfirmation={onPin(setConfirmation)}
          />
        ) : (
          <StructureStep values={values} set={set} />
        )}

        {error && (
          <p class="nv-message nv-error" role="alert">
            {error}
          </p>
        )}

        <div class="acc-actions">
          {values.etape === 1 ? (
            <button type="button" class="nv-btn nv-strong" onClick={() => goTo(2)} disabled={busy}>
              Configurer ma structure
            </button>
          ) : (
            <button type="button" class="nv-btn nv-strong" onClick={() => goTo(1)} disabled={busy}>
              Précédent
            </button>
          )}
          <button type="submit" class="nv-btn nv-strong nv-primary" disabled={busy} aria-busy={busy}>
            Créer le compte et démarrer
          </button>
        </div>
      </form>
    </div>
  );
}

type Setter = (field: TextField) => (e: Event) => void;

/** Step 1: the owner's identifier and PIN, the hotel's name (it heads every document) and the country. */
function OwnerStep(p: {
  values: WizardValues;
  set: Setter;
  pin: string;
  onPin: (digits: string) => void;
  confirmation: string;
  onConfirmation: (digits: string) => void;
}) {
  return (
    <div class="acc-fields">
      <div class="acc-field">
        <label for="acc-setup-identifiant">Identifiant du Propriétaire *</label>
        <input id="acc-setup-identifiant" type="text" autoComplete="username" value={p.values.identifiant} onInput={p.set('identifiant')} />
      </div>
      <div class="acc-field">
        <label for="acc-setup-hotel">Nom de votre hôtel</label>
        <input
          id="acc-setup-hotel"
          type="text"
          autoComplete="organization"
          aria-describedby="acc-setup-hotel-aide"
          value={p.values.nomOrganisme}
          onInput={p.set('nomOrganisme')}
        />
        <small id="acc-setup-hotel-aide" class="acc-hint">
          Imprimé en tête de vos fiches, reçus et états.
        </small>
      </div>
      <PinField
        id="acc-setup-pin"
        label="Code PIN personnel (6 chiffres) *"
        autoComplete="new-password"
        value={p.pin}
        onValue={p.onPin}
      />
      <PinField
        id="acc-setup-pin-confirmation"
        label="Confirmer le code PIN *"
        autoComplete="new-password"
        value={p.confirmation}
        onValue={p.onConfirmation}
      />
      <div class="acc-field">
        <label for="acc-setup-pays">Pays et devise (CFA / RDC hors ligne) *</label>
        <select id="acc-setup-pays" value={p.values.paysCode} onChange={p.set('paysCode')}>
          {COUNTRIES.map((c) => (
            <option key={c.code} value={c.code}>
              {countryLabel(c)}
            </option>
          ))}
        </select>
      </div>
    </div>
  );
}

/** One text field of step 2, its share of the row's width given in per cent. */
function StructureField(p: { id: string; label: string; field: TextField; pct: number; autoComplete?: string; values: WizardValues; set: Setter }) {
  return (
    <div class="acc-field" data-ratio-pct={String(p.pct)}>
      <label for={p.id}>{p.label}</label>
      <input id={p.id} type="text" autoComplete={p.autoComplete} value={p.values[p.field]} onInput={p.set(p.field)} />
    </div>
  );
}

/** Step 2: the organisation's name, the signing town and the signatory. */
function StructureStep(p: { values: WizardValues; set: Setter }) {
  return (
    <div class="acc-fields acc-rows">
      <div class="acc-row">
        <StructureField {...p} id="acc-setup-nom" label="Nom de votre structure" field="nomOrganisme" pct={65} autoComplete="organization" />
        <StructureField {...p} id="acc-setup-ville" label="Ville de signature" field="villeSignature" pct={35} />
      </div>
      <div class="acc-row">
        <StructureField {...p} id="acc-setup-signataire" label="Nom complet du signataire" field="signataireNom" pct={60} autoComplete="name" />
        <StructureField {...p} id="acc-setup-fonction" label="Fonction du signataire" field="signataireFonction" pct={40} />
      </div>
    </div>
  );
}
