// Width profiles of form fields and the packing of fields into rows of percentages.
import type { FieldDefinition } from '../types';

/** How wide a field wants to be in its row. */
export type WidthProfile = 'pleine_largeur' | 'etendu' | 'genereux' | 'modere' | 'compact';

/** Base weight of each profile; 100 always takes a row of its own. */
export const PROFILE_WEIGHTS: Readonly<Record<WidthProfile, number>> = Object.freeze({
  pleine_largeur: 100,
  etendu: 40,
  genereux: 30,
  modere: 20,
  compact: 10,
});

type ProfileField = Pick<FieldDefinition, 'cle' | 'libelle' | 'type' | 'court' | 'options'>;

const FULL_WIDTH_WORDS = [
  'observation', 'commentaire', 'remarque', 'notelong', 'note_long', 'noteslong', 'notes_long',
  'descriptionlong', 'description_long', 'protocole', 'programmedetail', 'programme_detail',
  'consignes', 'bibliographie',
];
const COMPACT_KEYS =
  /^(?:age|coefficient|coef|credits?|credits?_ects|credits?_valides|seuil|seuil_alerte|seuil_mini|nb_[a-z0-9_]+|nombre_[a-z0-9_]+|quantite|quantite_stock|qte|effectif|effectif_presents|nouveaux_visiteurs|taille_foyer|duree|duree_jours|duree_minutes|heures|heures_prevues|temps_compose|note|note_obtenue|note_visee|taux|pourcent|pourcentage|rang|etage|places|chambres|pax|score|code_postal|cp)$/i;
const NOT_COMPACT_COUNT_WORDS = [
  'kilometr', 'compteur', 'annee', 'surface', 'superficie', 'montant', 'prix', 'cout', 'valeur',
  'budget', 'solde', 'reste', 'verse', 'attendu', 'salaire', 'loyer', 'taxe',
];
const CODE_KEY = /^(?:code|ref|reference|numero|num|matricule)(?:_|$)/i;
const WIDE_WORDS = [
  'nom_complet', 'nom_prenom', 'client_nom', 'patient_nom', 'conducteur_nom', 'nom_patient', 'nom_client',
  'nom_fidele', 'nom_organisme', 'nom_structure', 'signataire_nom', 'chauffeur', 'beneficiaire', 'employe',
  'salarie', 'fidele', 'responsable', 'prescripteur', 'enseignant', 'designation', 'intitule', 'libelle',
  'motif', 'sujet', 'theme', 'objet', 'formation', 'matiere', 'medicament', 'article', 'prestation',
  'evenement', 'email', 'courriel',
];
const PLACE_WORDS = [
  'adresse', 'rue', 'avenue', 'boulevard', 'voie', 'lieu', 'emplacement', 'etablissement', 'universite',
  'centre', 'organisme', 'prestataire', 'fournisseur', 'grossiste', 'bailleur', 'compagnie', 'hotel',
  'destination', 'consulat', 'departement', 'ministere', 'classe_therapeutique', 'categorie', 'rubrique',
  'poste', 'volet', 'bloc', 'service', 'guichet', 'chapitre', 'procedure', 'itineraire', 'trajet', 'bien',
  'logement', 'immeuble', 'fonction', 'signataire_fonction', 'mutuelle', 'entite',
];
const MODERATE_WORDS = [
  'ville', 'commune', 'localite', 'quartier', 'cellule', 'pays', 'zone', 'telephone', 'tel', 'whatsapp',
  'date', 'statut', 'etat', 'mode_', 'sens', 'type_', 'session', 'serie', 'niveau', 'salle', 'amphi',
  'rayon', 'creneau', 'plaque', 'immatriculation', 'lot', 'code', 'ref', 'reference', 'numero', 'num',
  'matricule', 'civilite', 'sexe', 'genre', 'pin', 'identifiant', 'kilometr', 'surface', 'superficie',
];

const containsAny = (text: string, words: readonly string[]) => words.some((w) => text.includes(w));

/** Whole-word test in a French label (letters with accents count as letters). */
function labelHasWord(label: string, words: readonly string[]): boolean {
  const lower = label.toLowerCase();
  return words.some((w) => new RegExp(`(?<![\\p{L}\\p{N}_])${w}(?![\\p{L}\\p{N}_])`, 'u').test(lower));
}

/** Width profile of a field: the first matching rule wins. */
export function widthProfile(field: ProfileField): WidthProfile {
  const key = field.cle.toLowerCase();
  const label = field.libelle ?? '';
  const type = field.type;
  if (type === 'textarea' || containsAny(key, FULL_WIDTH_WORDS)) return 'pleine_largeur';
  if (COMPACT_KEYS.test(key) || labelHasWord(label, ['âge', 'age'])) return 'compact';
  if (type === 'entier' && !containsAny(key, NOT_COMPACT_COUNT_WORDS)) return 'compact';
  if (type === 'date' || type === 'montant' || type === 'calcule' || type === 'statut') return 'modere';
  if (CODE_KEY.test(key) || type === 'reference') return 'modere';
  if (type === 'select') {
    const longest = Math.max(0, ...(field.options ?? []).map((o) => o.length));
    return longest > 24 || containsAny(key, PLACE_WORDS) ? 'genereux' : 'modere';
  }
  if (containsAny(key, WIDE_WORDS) || label.toLowerCase().includes('nom complet')) return 'etendu';
  if (containsAny(key, PLACE_WORDS) || labelHasWord(label, ['adresse'])) return 'genereux';
  if (containsAny(key, MODERATE_WORDS) || labelHasWord(label, ['ville', 'commune', 'localité', 'téléphone'])) {
    return 'modere';
  }
  if (field.court) return 'modere';
  return 'genereux';
}

/**
 * Packs weights (in form order) into rows of at most four fields and 100, then lets a lone
 * small field join or borrow from the row above. Returns rows of indices into `weights`.
 */
export function packRows(weights: readonly number[]): number[][] {
  const rows: number[][] = [];
  let current: number[] = [];
  let sum = 0;
  const close = () => {
    if (current.length) rows.push(current);
    current = [];
    sum = 0;
  };
  weights.forEach((w, i) => {
    if (w >= 100) {
      close();
      rows.push([i]);
      return;
    }
    if (sum + w > 100 || current.length >= 4) close();
    current.push(i);
    sum += w;
  });
  close();

  const weightOf = (row: number[]) => row.reduce((s, i) => s + weights[i], 0);
  for (let r = 1; r < rows.length; ) {
    const row = rows[r];
    const prev = rows[r - 1];
    if (row.length === 1 && weights[row[0]] <= 30 && weights[prev[0]] < 100) {
      if (prev.length < 4 && weightOf(prev) + weights[row[0]] <= 115) {
        prev.push(row[0]);
        rows.splice(r, 1);
        continue; // the row now at r is examined again
      }
      if (prev.length >= 2) row.unshift(prev.pop()!);
    }
    r++;
  }
  return rows;
}

/** Whole-number percentages of a row from its weights, adding up to 100. */
export function rowPercentages(weights: readonly number[]): number[] {
  const n = weights.length;
  if (n === 0) return [];
  if (n === 1) return [100];
  const total = weights.reduce((s, w) => s + w, 0);
  if (total <= 0) {
    const base = Math.floor(100 / n);
    return weights.map((_, i) => (i === 0 ? base + (100 - base * n) : base));
  }
  if (total === 100) return [...weights];
  const shares = weights.map((w) => (w * 100) / total);
  const pct = shares.map((s) => Math.max(10, Math.floor(s)));
  let sum = pct.reduce((s, p) => s + p, 0);
  if (sum < 100) {
    const order = weights
      .map((w, i) => ({ i, frac: shares[i] - Math.floor(shares[i]), w }))
      .sort((a, b) => b.frac - a.frac || b.w - a.w || a.i - b.i)
      .map((o) => o.i);
    for (let k = 0; sum < 100; k++, sum++) pct[order[k % n]]++;
  } else if (sum > 100) {
    const order = pct.map((p, i) => ({ p, i })).sort((a, b) => b.p - a.p || a.i - b.i).map((o) => o.i);
    for (let step = 0; sum > 100 && step < 4 * n; step++) {
      const i = order[step % n];
      if (pct[i] <= 10) continue;
      pct[i]--;
      sum--;
    }
  }
  return pct;
}
