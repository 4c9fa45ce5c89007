// Form labels derived from the full labels: shortened to fit one line, amounts carrying the
// currency, plus placeholder, hint, tooltip and the estimated width used for phone pairs.
import { DEFAULT_DEVISE } from '../amounts';
import type { FieldDefinition } from '../types';

type LabelField = Pick<FieldDefinition, 'cle' | 'libelle' | 'type' | 'obligatoire'>;

const CURRENCY_WORD = /\b(?:FCFA|XAF|XOF|CDF|F\s?CFA)\b/i;
const CURRENCY_ALONE = /^(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)$/i;
const BRACKETED_CURRENCY = /\s*\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)\s*\)/gi;

/** Rewrite rules applied in order to shorten a label (ASCII word boundaries, as written). */
const REWRITES: ReadonlyArray<readonly [RegExp, string]> = [
  [/\s*\([^)]*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)[^)]*\)/gi, ''],
  [/\s*\([^)]*\)/g, ''],
  [/\bNum[ée]ro\s+d['’]/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+la\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+du\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+/gi, 'N° '],
  [/\bDate\s+d['’]expiration\s+(?:de\s+l['’]|de\s+la\s+|du\s+)?/gi, 'Fin '],
  [/\bDate\s+de\s+mise\s+en\s+/gi, 'Date '],
  [/\bDate\s+pr[ée]vue\s+de\s+/gi, 'Date '],
  [/\bMontant\s+total\s+/gi, 'Total '],
  [/\bMontant\s+restant\s+[àa]\s+/gi, 'Reste à '],
  [/\bMontant\s+du\s+/gi, ''],
  [/\bMontant\s+de\s+la\s+/gi, ''],
  [/\bMontant\s+des\s+/gi, ''],
  [/\bQuantit[ée]\s+totale\s+/gi, 'Qté '],
  [/\bNombre\s+total\s+de\s+/gi, 'Nb '],
  [/\bNombre\s+de\s+/gi, 'Nb '],
  [/\bR[ée]f[ée]rence\s+(?:du\s+|de\s+la\s+|d['’])?/gi, 'Réf. '],
  [/\br[ée]capitulative\s+/gi, ''],
  [/\bd[ée]ductibles\s+admises\b/gi, 'déductibles'],
  [/\br[ée]elle\s+du\s+/gi, ''],
  [/\bcalcul[ée]e?\b/gi, ''],
  [/\bactuellement\s+/gi, ''],
  [/\bconcern[ée]e?s?\b/gi, ''],
  [/\bofficielle?\b/gi, ''],
  [/\bconstat[ée]e?s?\b/gi, ''],
  [/\benregistr[ée]e?s?\b/gi, ''],
  [/\s{2,}/g, ' '],
];

const TRAILING_SMALL_WORDS = new Set(['de', 'du', 'des', 'la', 'le', 'les', "d'", "l'", 'et', 'ou', 'en', 'à', 'pour']);
const AMOUNT_LABEL_KEYS = ['montant', 'solde', 'total', 'part_', 'reste', 'arriere', 'avance', 'cout', 'prix'];
const NOT_AMOUNT_KEYS = ['moyenne', 'pct', 'pourcent'];

const upperFirst = (s: string) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : s);
const fullLabelOf = (f: Pick<FieldDefinition, 'cle' | 'libelle'>) => (f.libelle && f.libelle.length ? f.libelle : f.cle);

/** Text between the first pair of brackets of a label, or null. */
export function bracketedText(label: string): string | null {
  const m = /\(([^)]*)\)/.exec(label);
  return m ? m[1].trim() : null;
}

/** Whether a field's form label carries the currency: amounts and computed amounts. */
export function isAmountLabelField(field: Pick<FieldDefinition, 'cle' | 'libelle' | 'type'>): boolean {
  if (field.type === 'montant') return true;
  if (field.type !== 'calcule') return false;
  const key = field.cle.toLowerCase();
  const named = AMOUNT_LABEL_KEYS.some((w) => key.includes(w)) || CURRENCY_WORD.test(fullLabelOf(field));
  return named && !NOT_AMOUNT_KEYS.some((w) => key.includes(w));
}

/** Shortened form label without the required mark: "Nombre de lits" → "Nb lits", amounts + " (FCFA)". */
export function shortLabel(field: Pick<FieldDefinition, 'cle' | 'libelle' | 'type'>, devise: string = DEFAULT_DEVISE): string {
  const full = fullLabelOf(field);
  const withoutCurrency = full.replace(BRACKETED_CURRENCY, '');
  let text = withoutCurrency;
  for (const [pattern, replacement] of REWRITES) text = text.replace(pattern, replacement);
  if (text.length > 24) {
    const cut = /\s*[,;:]/.exec(text);
    if (cut) text = text.slice(0, cut.index);
  }
  text = upperFirst(text.trim());
  if (text.length > 22) {
    const words = text.split(/\s+/);
    const taken: string[] = [];
    for (const w of words) {
      const next = [...taken, w].join(' ');
      if (next.length <= 22 || taken.join(' ').length < 6) taken.push(w);
      else break;
    }
    if (taken.join(' ').length >= 5) {
      if (taken.length > 1 && TRAILING_SMALL_WORDS.has(taken[taken.length - 1].toLowerCase())) taken.pop();
      text = taken.join(' ');
    }
  }
  if (!text) text = withoutCurrency.trim();
  if (isAmountLabelField(field)) text = `${text.replace(BRACKETED_CURRENCY, '').trim()} (${devise})`;
  return text;
}

/** The label shown above the input: the shortened label, with " *" when required. */
export function formLabel(field: LabelField, devise: string = DEFAULT_DEVISE): string {
  return shortLabel(field, devise) + (field.obligatoire ? ' *' : '');
}

/** Sample telephone numbers per country code, written as people there write them. */
const TELEPHONE_SAMPLES: Readonly<Record<string, string>> = {
  CM: '+237 6 71 23 45 67',
  CF: '+236 72 12 34 56',
  CG: '+242 06 612 34 56',
  GA: '+241 077 12 34 56',
  TD: '+235 66 12 34 56',
  BJ: '+229 01 97 12 34 56',
  BF: '+226 70 12 34 56',
  CI: '+225 07 12 34 56 78',
  ML: '+223 76 12 34 56',
  NE: '+227 96 12 34 56',
  SN: '+221 77 123 45 67',
  TG: '+228 90 12 34 56',
  CD: '+243 812 345 678',
};

/** A sample telephone number for the organisation's country (Congo when unknown). */
export function sampleTelephone(paysCode?: string): string {
  return TELEPHONE_SAMPLES[paysCode ?? ''] ?? TELEPHONE_SAMPLES.CG;
}

/** Options shared by the label helpers. */
export interface LabelOptions {
  devise?: string;
  paysCode?: string;
}

/** Placeholder of a field's input. */
export function placeholderFor(field: LabelField, options: LabelOptions = {}): string {
  if (field.type === 'montant') return 'Ex. 25 000';
  if (field.type === 'entier') return 'Ex. 1';
  if (/telephone|tel|whatsapp/i.test(field.cle)) return `Ex. ${sampleTelephone(options.paysCode)}`;
  if (field.type === 'textarea') return 'Précisions ou notes (facultatif)';
  return `Saisir ${shortLabel(field, options.devise).toLowerCase()}`;
}

/** Hint line under a field (also the "?" tooltip's second half). */
export function hintFor(field: LabelField, options: LabelOptions = {}): string {
  const inBrackets = bracketedText(fullLabelOf(field));
  if (inBrackets && !CURRENCY_ALONE.test(inBrackets) && inBrackets.toLowerCase() !== 'auto') return upperFirst(inBrackets);
  switch (field.type) {
    case 'montant':
      return 'Chiffres uniquement (espaces auto)';
    case 'calcule':
      return 'Calcul automatique en temps réel';
    case 'select':
    case 'statut':
      return 'Choisir une option';
    case 'textarea':
      return 'Notes facultatives';
    default:
      return `Renseigner : ${shortLabel(field, options.devise).toLowerCase()}`;
  }
}

/** Tooltip of the label: full label, " — ", hint. */
export function tooltipFor(field: LabelField, options: LabelOptions = {}): string {
  return `${fullLabelOf(field)} — ${hintFor(field, options)}`;
}

const CAPITALS = new Set('ABCDEFGHIJKLMNOPQRSTUVWXYZÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ');
const NARROW = new Set("il1!.,;:'’‘|()[]{} ");
const SLIM = new Set('frtj-/');

/** Estimated width in em of a label as shown (with its " *"), to the nearest hundredth. */
export function labelWidthEm(text: string): number {
  let em = 0;
  for (const ch of text) {
    if ('MW@#%'.includes(ch)) em += 0.92;
    else if (CAPITALS.has(ch)) em += 0.68;
    else if (ch === 'm' || ch === 'w') em += 0.78;
    else if (NARROW.has(ch)) em += 0.32;
    else if (SLIM.has(ch)) em += 0.42;
    else em += 0.56;
  }
  return Math.round(em * 100) / 100;
}

/** Widest label (in em) that still fits a half column on a phone. */
export const HALF_COLUMN_MAX_EM = 8.6;

/** Whether a field may share a phone line with its neighbour. */
export function isHalfColumnCandidate(
  field: Pick<FieldDefinition, 'cle' | 'libelle' | 'type' | 'obligatoire' | 'court' | 'options'>,
  devise: string = DEFAULT_DEVISE,
): boolean {
  const t = field.type;
  const kind =
    t === 'date' || t === 'montant' || t === 'entier' || t === 'calcule' || t === 'statut' ||
    (t === 'select' && (field.options ?? []).every((o) => o.length <= 20)) ||
    (t === 'texte' && !!field.court);
  return kind && labelWidthEm(formLabel(field, devise)) <= HALF_COLUMN_MAX_EM;
}

const HEADER_RULES: ReadonlyArray<readonly [(l: string) => boolean, string]> = [
  [(l) => l.startsWith('immatriculation'), 'Véhicule'],
  [(l) => l.startsWith('numéro') || l.includes('n°'), 'Réf.'],
  [(l) => l.startsWith('catégorie'), 'Cat.'],
  [(l) => l.startsWith('conducteur'), 'Conducteur'],
  [(l) => l.startsWith('statut'), 'Statut'],
  [(l) => l.startsWith('date'), 'Date'],
  [(l) => l.startsWith('montant réellement versé'), 'Versé'],
  [(l) => l.startsWith('montant attendu'), 'Attendu'],
  [(l) => l.startsWith('reste à verser') || l.includes('arriér'), 'Arriéré'],
  [(l) => l.startsWith('solde'), 'Solde'],
  [(l) => l.startsWith('coût total'), 'Coût'],
  [(l) => l.startsWith('montant'), 'Montant'],
  [(l) => l.startsWith('prix'), 'Prix'],
];

/** Header of a phone list column, from the full label ("N° chambre" → "Réf.", "Date entrée" → "Date"). */
export function shortColumnHeader(libelle: string): string {
  const label = libelle.replace(/\s*\([^)]*\)/g, '').trim();
  const lower = label.toLowerCase();
  for (const [test, header] of HEADER_RULES) if (test(lower)) return header;
  if (label.length <= 13) return label;
  const first = label.split(/\s+/)[0];
  if (first.length >= 4 && first.length <= 13) return first;
  return label.slice(0, 12);
}
