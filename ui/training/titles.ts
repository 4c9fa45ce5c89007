// What a certificate or diploma says: built from a title request, shared by the on-screen
// preview and the PDF so both always read the same.
import type { ModuleDefinition } from '../domain/types';
import { dateSortKey, todayDisplay } from '../domain/dates';
import { PRODUCT_CODE } from '../domain/product';
import { APPLICATION, ISSUER } from './issuer';
import { trainingRowId, isPassed, lastFourDigits, MAX_MARK, PASS_MARK, type TrainingRow } from './marking';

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

export function certificateRequest(def: ModuleDefinition, row: TrainingRow, apprenant: string): TitleRequest {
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

/** The diploma's row in the `formation` table, beside the account's module rows. */
export const DIPLOMA_ID = 'diplome';

/**
 * The day the course was completed: the latest first pass among the modules' rows (today when a
 * passed row has lost its date). Null while a module is not passed.
 */
export function diplomaEarnedDay(modules: readonly ModuleDefinition[], rows: Readonly<Record<string, TrainingRow>>, now: Date): string | null {
  if (modules.length === 0) return null;
  let latest = '';
  for (const m of modules) {
    const row = rows[m.id];
    if (!row || !isPassed(row.note)) return null;
    const day = row.date_reussite || todayDisplay(now);
    if (latest === '' || dateSortKey(day) > dateSortKey(latest)) latest = day;
  }
  return latest;
}

/**
 * The diploma as issued the first time it is opened: dated the day the course was completed, its
 * reference given once. The caller stores it; every later opening reprints the stored one.
 */
export function issueDiploma(compte: string, earnedDay: string, now: Date): TrainingRow {
  return {
    id: trainingRowId(compte, DIPLOMA_ID),
    apprenant_id: compte,
    module_id: DIPLOMA_ID,
    etat: 'reussi',
    note: MAX_MARK,
    date_reussite: earnedDay,
    date_delivrance: earnedDay,
    reference: `DIPL-${PRODUCT_CODE}-${lastFourDigits(now)}`,
  };
}

/** The diploma of a stored row, printed in the learner's display name. */
export function diplomaRequest(apprenant: string, diploma: TrainingRow): TitleRequest {
  const day = diploma.date_reussite ?? '';
  return { typeTitre: 'diplome', dateReussite: day, dateDelivrance: diploma.date_delivrance ?? day, reference: diploma.reference, apprenant };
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
