// First-run set-up: the wizard's state, its draft in the local store (never the PIN) and the
// organisation identity it produces.
import { kvGet, kvRemove, kvSetJson } from '../platform/kv';
import { COUNTRIES, type Structure } from '../domain/identity';
import { isValidPin, PIN_MISMATCH_MESSAGE } from './digest';

export const DRAFT_KEY = 'orvela-assistant-draft-v1';

export interface WizardValues {
  etape: 1 | 2;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export const WIZARD_DEFAULTS: Readonly<WizardValues> = Object.freeze({
  etape: 1,
  identifiant: 'proprietaire',
  nomOrganisme: '',
  paysCode: 'CG',
  villeSignature: 'Brazzaville',
  signataireNom: '',
  signataireFonction: 'Le Directeur',
});

const TEXT_FIELDS = ['identifiant', 'nomOrganisme', 'paysCode', 'villeSignature', 'signataireNom', 'signataireFonction'] as const;

/** The defaults with every stored value of the right type laid over them; an unreadable draft is ignored. */
export function loadDraft(): WizardValues {
  const values: WizardValues = { ...WIZARD_DEFAULTS };
  const raw = kvGet(DRAFT_KEY);
  if (raw === null) return values;
  let draft: unknown;
  try {
    draft = JSON.parse(raw);
  } catch {
    return values;
  }
  if (!draft || typeof draft !== 'object' || Array.isArray(draft)) return values;
  const d = draft as Record<string, unknown>;
  // A step outside 1–2 would leave the wizard on no step at all.
  if (d.etape === 1 || d.etape === 2) values.etape = d.etape;
  for (const k of TEXT_FIELDS) if (typeof d[k] === 'string') values[k] = d[k] as string;
  return values;
}

/** Writes the draft; the PIN is not part of the values and so never reaches the store. */
export function saveDraft(values: WizardValues): void {
  const { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } = values;
  kvSetJson(DRAFT_KEY, { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction });
}

export function clearDraft(): void {
  kvRemove(DRAFT_KEY);
}

export const SETUP_MESSAGES = {
  identifiantRequis: "L'identifiant Propriétaire est obligatoire.",
  pinInvalide: 'Le code PIN doit comporter exactement 6 chiffres.',
} as const;

export function validateSetup(identifiant: string, pin: string, confirmation: string): string | null {
  if (!identifiant.trim()) return SETUP_MESSAGES.identifiantRequis;
  if (!isValidPin(pin)) return SETUP_MESSAGES.pinInvalide;
  if (confirmation !== pin) return PIN_MISMATCH_MESSAGE;
  return null;
}

/** The organisation identity made by the wizard. */
export function setupStructure(values: WizardValues): Structure {
  const country = COUNTRIES.find((c) => c.code === values.paysCode) ?? COUNTRIES.find((c) => c.code === 'CG')!;
  return {
    // No stand-in name: documents would print it as the hotel's. Empty until the owner gives one.
    nomOrganisme: values.nomOrganisme.trim(),
    niveaux: [],
    paysCode: country.code,
    devise: country.deviseAffichee,
    mentionsDroite: `${country.nom}\nDevise : ${country.deviseAffichee} (${country.devise})`,
    villeSignature: values.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: values.signataireNom.trim(),
    signataireFonction: values.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}
