// The organisation identity: its members, defaults and countries. Stored records are always read
// merged over the defaults so that older records missing a member still read completely.

export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
}

export const STRUCTURE_DEFAULTS: Readonly<Structure> = Object.freeze({
  nomOrganisme: 'Mon Entreprise',
  niveaux: [],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: 'Le Responsable',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
});

export interface Country {
  nom: string;
  code: string;
  indicatif: string;
  devise: string;
  deviseAffichee: string;
}

export const COUNTRIES: readonly Country[] = Object.freeze([
  { nom: 'Cameroun', code: 'CM', indicatif: '+237', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République centrafricaine', code: 'CF', indicatif: '+236', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République du Congo', code: 'CG', indicatif: '+242', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Gabon', code: 'GA', indicatif: '+241', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Tchad', code: 'TD', indicatif: '+235', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Bénin', code: 'BJ', indicatif: '+229', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Burkina Faso', code: 'BF', indicatif: '+226', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: "Côte d'Ivoire", code: 'CI', indicatif: '+225', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Mali', code: 'ML', indicatif: '+223', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Niger', code: 'NE', indicatif: '+227', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Sénégal', code: 'SN', indicatif: '+221', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Togo', code: 'TG', indicatif: '+228', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'République démocratique du Congo', code: 'CD', indicatif: '+243', devise: 'CDF', deviseAffichee: 'CDF' },
]);

/** The country of a code; unknown codes fall back to the Republic of Congo, the default country. */
export function lookupCountry(code: string | null | undefined): Country {
  return COUNTRIES.find((c) => c.code === code) ?? COUNTRIES[2];
}

/** Option text of the country chooser: "Gabon (+241 — FCFA)". */
export function countryLabel(c: Country): string {
  return `${c.nom} (${c.indicatif} — ${c.deviseAffichee})`;
}

export function defaultStructure(): Structure {
  return { ...STRUCTURE_DEFAULTS, niveaux: [] };
}

/** Stored members over the defaults; anything that is not an object reads as the defaults. */
export function mergeStructure(stored: unknown): Structure {
  const base = defaultStructure();
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return base;
  const merged = { ...base, ...(stored as Partial<Structure>) };
  if (!Array.isArray(merged.niveaux)) merged.niveaux = [];
  return merged;
}

/** Choosing a country sets the code and currency and rewrites the header mentions (typed text is replaced). */
export function withCountry(structure: Structure, code: string): Structure {
  const c = lookupCountry(code);
  return {
    ...structure,
    paysCode: c.code,
    devise: c.deviseAffichee,
    mentionsDroite: `${c.nom}\nDevise : ${c.deviseAffichee} (${c.devise})`,
  };
}
