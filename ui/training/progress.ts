// Reading and writing the learner's results, and counting the training records of each module.
import type { ModuleDefinition } from '../domain/types';
import { MODULES } from '../domain/catalogue';
import { readTrainingRow, readLearnerRows, writeTrainingRow, type StoredTrainingRow } from '../store/training';
import { readRows } from '../store/source';
import { trainingRowId, markEvaluation, type Answers, type TrainingRow, type MarkOutcome } from './marking';
import { buildQuiz } from './quiz';
import { DIPLOMA_ID, diplomaEarnedDay, issueDiploma } from './titles';

/** A stored row as a typed one; anything unusable in it reads as absent. */
export function asTrainingRow(raw: StoredTrainingRow | undefined): TrainingRow | undefined {
  if (!raw || typeof raw.module_id !== 'string') return undefined;
  const text = (v: unknown) => (typeof v === 'string' ? v : undefined);
  const note = Number(raw.note);
  const row: TrainingRow = {
    id: raw.id,
    apprenant_id: text(raw.apprenant_id) ?? '',
    module_id: raw.module_id,
    etat: raw.etat === 'reussi' ? 'reussi' : 'en_cours',
    note: Number.isFinite(note) ? note : 0,
    reference: text(raw.reference) ?? '',
  };
  const reussite = text(raw.date_reussite);
  const delivrance = text(raw.date_delivrance);
  if (reussite) row.date_reussite = reussite;
  if (delivrance) row.date_delivrance = delivrance;
  return row;
}

/** The account's rows keyed by module id (the diploma's under "diplome"). */
export async function loadProgress(compte: string): Promise<Record<string, TrainingRow>> {
  const out: Record<string, TrainingRow> = {};
  for (const raw of await readLearnerRows(compte)) {
    const row = asTrainingRow(raw);
    if (row) out[row.module_id] = row;
  }
  return out;
}

/** Marks the attempt and stores the account's row; an incomplete attempt writes nothing. */
export async function submitEvaluation(
  def: ModuleDefinition,
  answers: Answers,
  compte: string,
  now: Date = new Date(),
): Promise<MarkOutcome> {
  const quiz = buildQuiz(def);
  const first = markEvaluation(def, quiz, answers, compte, undefined, now);
  if (!first.ok) return first;
  const previous = asTrainingRow(await readTrainingRow(trainingRowId(compte, def.id)));
  const outcome = markEvaluation(def, quiz, answers, compte, previous, now);
  if (outcome.ok) await writeTrainingRow({ ...outcome.row });
  return outcome;
}

/**
 * The account's diploma: the stored one, or, the first time every module is passed, a new one
 * dated the day the course was completed and stored before it is shown, so that every reprint
 * carries the same date and reference. Null while a module is not passed.
 */
export async function openDiploma(compte: string, modules: readonly ModuleDefinition[], now: Date = new Date()): Promise<TrainingRow | null> {
  const stored = asTrainingRow(await readTrainingRow(trainingRowId(compte, DIPLOMA_ID)));
  if (stored && stored.reference) return stored;
  const day = diplomaEarnedDay(modules, await loadProgress(compte), now);
  if (!day) return null;
  const diploma = issueDiploma(compte, day, now);
  await writeTrainingRow({ ...diploma });
  return diploma;
}

/** Training records per module (whoever created them), keyed by module id; an unreadable table counts 0. */
export async function countTrainingRecords(modules: readonly ModuleDefinition[] = MODULES): Promise<Record<string, number>> {
  const counts: Record<string, number> = {};
  await Promise.all(
    modules.map(async (m) => {
      try {
        counts[m.id] = (await readRows(m.table, true)).length;
      } catch {
        counts[m.id] = 0;
      }
    }),
  );
  return counts;
}
