// A whole form laid out from its field definitions: rows with percentages on wide screens,
// half-column pairs on phones, and every label text a field container needs.
import { DEFAULT_DEVISE } from '../amounts';
import type { FieldDefinition } from '../types';
import {
  formLabel,
  hintFor,
  isHalfColumnCandidate,
  labelWidthEm,
  placeholderFor,
  shortLabel,
  tooltipFor,
  type LabelOptions,
} from './labels';
import { PROFILE_WEIGHTS, packRows, rowPercentages, widthProfile, type WidthProfile } from './profiles';

/** A field's column on phones: half of a pair, or a line of its own. */
export type PhoneColumn = 'half' | 'full';

/** Where and how wide one field sits, with its label texts. */
export interface FieldPlacement {
  field: FieldDefinition;
  cle: string;
  profil: WidthProfile;
  poids: number;
  /** Percentage of the row width on wide screens. */
  pct: number;
  /** Row index, from 0. */
  ligne: number;
  colonneMobile: PhoneColumn;
  /** Shortened label followed by " *" when required. */
  libelle: string;
  libelleCourt: string;
  libelleComplet: string;
  placeholder: string;
  aide: string;
  infobulle: string;
  largeurEm: number;
  demiColonnePossible: boolean;
}

/** A whole form's layout. */
export interface FormLayout {
  /** Rows in display order, each holding its fields in form order. */
  lignes: FieldPlacement[][];
  /** The same placements in form order. */
  champs: FieldPlacement[];
}

/**
 * Phone columns in form order: a candidate waits for the next candidate to make a pair; any
 * other field breaks the wait. Pairs never skip over a non-candidate.
 */
export function pairPhoneColumns(candidates: readonly boolean[]): PhoneColumn[] {
  const out: PhoneColumn[] = candidates.map(() => 'full');
  let waiting = -1;
  candidates.forEach((c, i) => {
    if (!c) {
      waiting = -1;
      return;
    }
    if (waiting >= 0) {
      out[waiting] = 'half';
      out[i] = 'half';
      waiting = -1;
    } else {
      waiting = i;
    }
  });
  return out;
}

/**
 * Fields of a quick-create dialog: the first six that are neither computed nor notes, then every
 * later required one, so that the dialog can always complete.
 */
export function quickCreateFields<T extends Pick<FieldDefinition, 'type' | 'obligatoire'>>(champs: readonly T[]): T[] {
  const firstSix = champs.filter((f) => f.type !== 'calcule' && f.type !== 'textarea').slice(0, 6);
  return champs.filter((f) => firstSix.includes(f) || (f.type !== 'calcule' && f.obligatoire === true));
}

/** Lays out the fields shown in a form (module form, quick create), in their order. */
export function layoutForm(fields: readonly FieldDefinition[], options: LabelOptions = {}): FormLayout {
  const devise = options.devise ?? DEFAULT_DEVISE;
  const profiles = fields.map((f) => widthProfile(f));
  const weights = profiles.map((p) => PROFILE_WEIGHTS[p]);
  const candidates = fields.map((f) => isHalfColumnCandidate(f, devise));
  const columns = pairPhoneColumns(candidates);
  const champs: FieldPlacement[] = fields.map((f, i) => {
    const libelle = formLabel(f, devise);
    return {
      field: f,
      cle: f.cle,
      profil: profiles[i],
      poids: weights[i],
      pct: 100,
      ligne: 0,
      colonneMobile: columns[i],
      libelle,
      libelleCourt: shortLabel(f, devise),
      libelleComplet: f.libelle || f.cle,
      placeholder: placeholderFor(f, options),
      aide: hintFor(f, options),
      infobulle: tooltipFor(f, options),
      largeurEm: labelWidthEm(libelle),
      demiColonnePossible: candidates[i],
    };
  });
  const lignes = packRows(weights).map((row, r) => {
    const pcts = rowPercentages(row.map((i) => weights[i]));
    return row.map((i, k) => {
      champs[i].pct = pcts[k];
      champs[i].ligne = r;
      return champs[i];
    });
  });
  return { lignes, champs };
}

/** The data attributes a field container carries in the form grid. */
export function fieldContainerAttributes(p: Pick<FieldPlacement, 'profil' | 'pct' | 'ligne' | 'colonneMobile'>): Record<string, string> {
  return {
    'data-profil-largeur': p.profil,
    'data-ratio-pct': String(p.pct),
    'data-ligne-form': String(p.ligne),
    'data-mob-col': p.colonneMobile,
  };
}

/** The attribute the form grid carries so its fields follow these rules. */
export const FORM_GRID_ATTRIBUTES: Readonly<Record<string, string>> = Object.freeze({ 'data-agencement-adaptatif': '1' });
