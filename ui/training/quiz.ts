// The five-question evaluation of a module, generated from its definition: nothing about a
// module is written here, so a change to the catalogue changes its quiz too.
import type { ModuleDefinition } from '../domain/types';

export const QUIZ_LENGTH = 5;
/** Each right answer is worth this many points out of 20. */
export const POINTS_PER_ANSWER = 4;

export interface QuizQuestion {
  id: string;
  enonce: string;
  /** Three options, shown in this order. */
  options: readonly [string, string, string];
  /** Index of the right option. */
  bonne: 0 | 1 | 2;
}

/** The field a learner should recognise: the first mandatory one, else the first one. */
function telltaleFieldLabel(def: ModuleDefinition): string {
  const field = def.champs.find((f) => f.obligatoire) ?? def.champs[0];
  return field?.libelle ?? 'Référence';
}

export function firstDocumentName(def: ModuleDefinition): string | undefined {
  return def.documents[0]?.nom;
}

export function buildQuiz(def: ModuleDefinition): QuizQuestion[] {
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${def.nom} » ?`,
      options: [def.objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonne: 0,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${def.nom} » ?`,
      options: ['Clé API distante', telltaleFieldLabel(def), 'Mot de passe serveur'],
      bonne: 1,
    },
    {
      id: 'q3',
      enonce: 'Quel document officiel ce module permet-il d\'éditer ?',
      options: ['Aucun document', firstDocumentName(def) ?? `Document ${def.nom} A4`, 'Une page web externe'],
      bonne: 1,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        'Dans un espace d\'entraînement isolé qui ne modifie jamais les données réelles',
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonne: 0,
    },
    {
      id: 'q5',
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonne: 1,
    },
  ];
}
