// Marking an evaluation against the learner's stored row: the best mark is kept, a pass is never
// taken back, and the certificate reference is fixed by the first attempt, passed or not.
import type { ModuleDefinition } from '../domain/types';
import { todayDisplay } from '../domain/dates';
import { POINTS_PER_ANSWER, QUIZ_LENGTH, type QuizQuestion } from './quiz';

export const PASS_MARK = 14;
export const MAX_MARK = 20;
export const INCOMPLETE_MESSAGE = 'Répondez à l\'ensemble des 5 questions avant de valider votre évaluation.';

export type TrainingState = 'reussi' | 'en_cours';

/**
 * One row of the `formation` table: a learner's progress on one module (or the diploma). The
 * learner is the account's identifier, never its display name: two people of the same name keep
 * their own marks and titles.
 */
export interface TrainingRow {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: TrainingState;
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

/** One answer per question, by option index; null while unanswered. */
export type Answers = readonly (number | null | undefined)[];

export type MarkOutcome =
  | { ok: false; message: string }
  | { ok: true; row: TrainingRow; mark: number; right: number; message: string };

export function trainingRowId(compte: string, moduleId: string): string {
  return `${compte}::${moduleId}`;
}

/** The last four digits of the time in milliseconds, as the references use them. */
export function lastFourDigits(now: Date): string {
  return String(now.getTime()).slice(-4).padStart(4, '0');
}

export function certificateReference(moduleId: string, now: Date): string {
  return `CERT-NRV-${moduleId.toUpperCase()}-${lastFourDigits(now)}`;
}

export function isPassed(note: unknown): boolean {
  return typeof note === 'number' && note >= PASS_MARK;
}

function storedNote(row: TrainingRow | undefined): number {
  const n = Number(row?.note);
  return Number.isFinite(n) ? n : 0;
}

function nonEmpty(v: unknown): string | undefined {
  return typeof v === 'string' && v !== '' ? v : undefined;
}

export function isComplete(quiz: readonly QuizQuestion[], answers: Answers): boolean {
  return quiz.length === QUIZ_LENGTH && quiz.every((_, i) => typeof answers[i] === 'number');
}

/**
 * Marks one attempt of the account `compte`. `previous` is its stored row for the module, if any;
 * the outcome carries the row to store and the message to show. An incomplete attempt changes
 * nothing.
 */
export function markEvaluation(
  def: ModuleDefinition,
  quiz: readonly QuizQuestion[],
  answers: Answers,
  compte: string,
  previous: TrainingRow | undefined,
  now: Date,
): MarkOutcome {
  if (!isComplete(quiz, answers)) return { ok: false, message: INCOMPLETE_MESSAGE };
  const right = quiz.filter((q, i) => answers[i] === q.bonne).length;
  const mark = POINTS_PER_ANSWER * right;
  const note = Math.max(storedNote(previous), mark);
  const passed = note >= PASS_MARK;
  const today = todayDisplay(now);
  const dateReussite = passed ? (nonEmpty(previous?.date_reussite) ?? today) : undefined;
  const dateDelivrance = passed ? (nonEmpty(previous?.date_delivrance) ?? dateReussite) : undefined;
  const row: TrainingRow = {
    id: trainingRowId(compte, def.id),
    apprenant_id: compte,
    module_id: def.id,
    etat: passed ? 'reussi' : 'en_cours',
    note,
    reference: nonEmpty(previous?.reference) ?? certificateReference(def.id, now),
  };
  if (dateReussite) row.date_reussite = dateReussite;
  if (dateDelivrance) row.date_delivrance = dateDelivrance;
  const message =
    mark >= PASS_MARK
      ? `Évaluation réussie pour « ${def.nom} » : ${mark}/20 (${right}/5 bonnes réponses). Certificat officiel débloqué !`
      : `Note obtenue : ${mark}/20 (${right}/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.`;
  return { ok: true, row, mark, right, message };
}
