// The help screen's content: a getting-started tab and one page per module, generated from the
// catalogue so that it names the module's own fields, document and buttons.
import type { ModuleDefinition } from '../domain/types';
import { firstDocumentName } from './quiz';

/** A run of text, bold or not. */
export interface Run {
  texte: string;
  gras?: boolean;
}

export interface HelpCard {
  titre: string;
  corps: readonly Run[];
}

export const GETTING_STARTED: readonly HelpCard[] = [
  {
    titre: 'Travail 100 % hors ligne et données locales',
    corps: [
      {
        texte:
          "Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.",
      },
    ],
  },
  {
    titre: 'Sauvegardes chiffrées et sécurité',
    corps: [
      { texte: 'Dans ' },
      { texte: 'Paramètres', gras: true },
      {
        texte:
          ', exportez régulièrement une sauvegarde chiffrée AES-256-GCM protégée par votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans la barre supérieure.',
      },
    ],
  },
];

export interface ModuleHelp {
  titre: string;
  objet: string;
  document: string;
  etapes: readonly (readonly Run[])[];
}

/** The fields step 2 names: the mandatory ones, or the first four when none is. */
export function fieldsToFill(def: ModuleDefinition): string {
  const mandatory = def.champs.filter((f) => f.obligatoire);
  const chosen = mandatory.length > 0 ? mandatory : def.champs.slice(0, 4);
  return chosen.map((f) => f.libelle).join(', ');
}

export function moduleHelp(def: ModuleDefinition): ModuleHelp {
  return {
    titre: `Module : ${def.nom}`,
    objet: def.objetCentral,
    document: firstDocumentName(def) ?? 'Document A4',
    etapes: [
      [
        { texte: 'Touchez le bouton carré ' },
        { texte: '« + »', gras: true },
        { texte: ' en haut à droite de la liste pour ouvrir le formulaire de création.' },
      ],
      [{ texte: 'Renseignez les champs obligatoires :' }, { texte: ' ' }, { texte: fieldsToFill(def), gras: true }, { texte: '.' }],
      [
        { texte: 'Cliquez sur ' },
        { texte: 'Ouvrir', gras: true },
        { texte: " sur n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur WhatsApp, afficher l'" },
        { texte: 'Aperçu A4', gras: true },
        { texte: ', ' },
        { texte: 'Imprimer', gras: true },
        { texte: ' ou ' },
        { texte: 'Exporter en PDF', gras: true },
        { texte: '.' },
      ],
      [
        { texte: 'Utilisez ' },
        { texte: 'Fiche vierge', gras: true },
        { texte: ' pour imprimer un relevé papier à remplir sur le terrain puis reporter sans doublon, ou ' },
        { texte: 'CSV', gras: true },
        { texte: ' pour exporter / importer vos tableaux.' },
      ],
    ],
  };
}

export function helpTabLabel(def: ModuleDefinition): string {
  return def.nomCourt || def.nom;
}
