// What a certificate or diploma says: built from a title request, shared by the on-screen
// preview and the PDF so both always read the same.
import type { ModuleDefinition } from '../domain/types';
import { todayDisplay } from '../domain/dates';
import { APPLICATION, ISSUER, PRODUCT_CODE } from './issuer';
import { lastFourDigits, PASS_MARK, type FormationRow } from './marking';

export type TitleRequest =
  | {
      typeTitre: 'certificat';
      moduleNom: string;
      note: number;
      dateReussite: string;
      dateDelivrance: string;
      reference: string;
      apprenant: string;
    }
  | { typeTitre: 'diplome'; dateReussite: string; dateDelivrance: string; reference: string; apprenant: string };

export function certificateRequest(def: ModuleDefinition, row: FormationRow, apprenant: string): TitleRequest {
  return {
    typeTitre: 'certificat',
    moduleNom: def.nom,
    note: row.note,
    dateReussite: row.date_reussite ?? '',
    dateDelivrance: row.date_delivrance ?? row.date_reussite ?? '',
    reference: row.reference,
    apprenant,
  };
}

/** Every opening is a new diploma reference: it is never stored. */
export function diplomaRequest(apprenant: string, now: Date): TitleRequest {
  const today = todayDisplay(now);
  return { typeTitre: 'diplome', dateReussite: today, dateDelivrance: today, reference: `DIPL-${PRODUCT_CODE}-${lastFourDigits(now)}`, apprenant };
}

export interface TitleTexts {
  /** Heading of the preview dialog. */
  entete: string;
  titre: string;
  declarationPdf: string;
  declarationApercu: string;
  /** Label and value rows of the PDF's table. */
  lignes: readonly (readonly [string, string])[];
  nomFichier: string;
}

export function titleTexts(t: TitleRequest): TitleTexts {
  const app = APPLICATION.nom;
  const dates: [string, string] = ['Date de réussite / Date de délivrance', `${t.dateReussite} / ${t.dateDelivrance}`];
  const appRow: [string, string] = ['Application métier', `${app} (v${APPLICATION.version})`];
  if (t.typeTitre === 'certificat') {
    return {
      entete: 'Certificat de réussite ORVELA',
      titre: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
      declarationPdf: `${ISSUER.nom} certifie que ${t.apprenant} a réussi avec succès le module « ${t.moduleNom} » de la formation officielle à l'utilisation de ${app}, avec la note vérifiée de ${t.note}/20 (seuil requis : ${PASS_MARK}/20).`,
      declarationApercu: `${ISSUER.nom} certifie que ${t.apprenant} a réussi le module « ${t.moduleNom} » de ${app} avec la note vérifiée de ${t.note}/20.`,
      lignes: [appRow, ['Module validé', `${t.moduleNom} — Note ${t.note}/20`], dates],
      nomFichier: `Certificat-ORVELA-${t.reference}.pdf`,
    };
  }
  return {
    entete: 'Diplôme officiel ORVELA',
    titre: 'DIPLÔME OFFICIEL ORVELA DE FIN DE FORMATION',
    declarationPdf: `${ISSUER.nom} certifie que ${t.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${app} (v${APPLICATION.version}).`,
    declarationApercu: `${ISSUER.nom} certifie que ${t.apprenant} a réussi l'intégralité des 5 modules de formation à l'utilisation de ${app}.`,
    lignes: [appRow, ['Parcours validé', 'Intégralité des 5 modules métier'], dates],
    nomFichier: `Diplome-ORVELA-${t.reference}.pdf`,
  };
}
