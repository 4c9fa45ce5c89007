// The evaluation form of one module: five questions of three options each.
import type { ModuleDefinition } from '../domain/types';
import type { Answers } from './marking';
import type { QuizQuestion } from './quiz';

export interface QuizFormProps {
  def: ModuleDefinition;
  quiz: readonly QuizQuestion[];
  answers: Answers;
  busy: boolean;
  onAnswer: (question: number, option: number) => void;
  onCancel: () => void;
  onSubmit: () => void;
}

export function QuizForm(p: QuizFormProps) {
  return (
    <form
      class="nv-card tr-quiz"
      data-testid="quiz-formation"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        p.onSubmit();
      }}
    >
      <h3>Évaluation vérifiée — {p.def.nom} (notée sur 20)</h3>
      {p.quiz.map((q, i) => (
        <fieldset key={q.id} class="tr-question">
          <legend>{`Question ${i + 1}/5 — ${q.enonce}`}</legend>
          {q.options.map((option, j) => (
            <label key={j} class="tr-option">
              <input
                type="radio"
                name={`quiz-${p.def.id}-${q.id}`}
                value={String(j)}
                checked={p.answers[i] === j}
                onChange={() => p.onAnswer(i, j)}
              />
              <span>{option}</span>
            </label>
          ))}
        </fieldset>
      ))}
      <div class="nv-row tr-actions">
        <button type="button" class="nv-btn" onClick={p.onCancel}>
          Annuler
        </button>
        <button type="submit" class="nv-btn nv-primary" disabled={p.busy} data-testid="soumettre-quiz-formation">
          Corriger et noter (/20)
        </button>
      </div>
    </form>
  );
}
