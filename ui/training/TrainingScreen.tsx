// The training screen: the learner's progress, one card per module with its practice, evaluation
// and certificate, the diploma once every module is passed, and the title preview.
import { useEffect, useState } from 'preact/hooks';
import type { ModuleDefinition } from '../domain/types';
import { Icon } from '../kit/Icon';
import { APPLICATION } from './issuer';
import { isPassed, PASS_MARK, type Answers, type TrainingRow } from './marking';
import { countTrainingRecords, loadProgress, openDiploma, submitEvaluation } from './progress';
import { buildQuiz } from './quiz';
import { QuizForm } from './QuizForm';
import { TitlePreview } from './TitlePreview';
import { certificateRequest, diplomaRequest, type TitleRequest } from './titles';
import { downloadTitle } from './titleDownload';
import './training.css';

export interface TrainingScreenProps {
  modules: readonly ModuleDefinition[];
  /** The learner's name as printed: the signed-in account's full name. */
  apprenant: string;
  /**
   * The signed-in account's identifier, to which marks, certificates and the diploma belong (two
   * accounts of the same name keep their own). Without it the name stands in.
   */
  identifiant?: string;
  /** Turns training mode on and opens the module. */
  onTrain: (moduleId: string) => void;
  /** Builds and saves the title's PDF; resolves to the message to show (the PDF writer by default). */
  downloadTitle?: (request: TitleRequest) => Promise<string>;
}

interface OpenQuiz {
  moduleId: string;
  answers: Answers;
}

const NO_ANSWERS: Answers = [null, null, null, null, null];

function errorText(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export function TrainingScreen(p: TrainingScreenProps) {
  const [rows, setRows] = useState<Record<string, TrainingRow>>({});
  const [counts, setCounts] = useState<Record<string, number>>({});
  const [message, setMessage] = useState('');
  const [quiz, setQuiz] = useState<OpenQuiz | null>(null);
  const [title, setTitle] = useState<TitleRequest | null>(null);
  const [busy, setBusy] = useState(false);
  const compte = p.identifiant || p.apprenant;

  useProgressLoad(compte, p.modules, setRows, setCounts, setMessage);

  const passedCount = p.modules.filter((m) => isPassed(rows[m.id]?.note)).length;
  const allPassed = p.modules.length > 0 && passedCount === p.modules.length;
  const quizDef = quiz ? p.modules.find((m) => m.id === quiz.moduleId) : undefined;

  const openQuiz = (moduleId: string) => {
    setQuiz({ moduleId, answers: NO_ANSWERS });
    setMessage('');
  };

  const answer = (question: number, option: number) =>
    setQuiz((q) => (q ? { ...q, answers: q.answers.map((a, i) => (i === question ? option : a)) } : q));

  const submit = async () => {
    if (!quiz || !quizDef) return;
    setBusy(true);
    try {
      const outcome = await submitEvaluation(quizDef, quiz.answers, compte);
      setMessage(outcome.message);
      if (outcome.ok) {
        setRows((r) => ({ ...r, [quizDef.id]: outcome.row }));
        setQuiz(null);
      }
    } catch (e) {
      setMessage(errorText(e, "Enregistrement de l'évaluation impossible."));
    } finally {
      setBusy(false);
    }
  };

  const showDiploma = async () => {
    try {
      const diploma = await openDiploma(compte, p.modules);
      if (diploma) setTitle(diplomaRequest(p.apprenant, diploma));
    } catch (e) {
      setMessage(errorText(e, 'Ouverture du diplôme impossible.'));
    }
  };

  const download = async () => {
    if (!title) return;
    setBusy(true);
    try {
      setMessage((await (p.downloadTitle ?? downloadTitle)(title)) || 'Titre PDF généré.');
    } catch (e) {
      setMessage(errorText(e, 'Génération du PDF impossible.'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section class="tr-screen" data-testid="ecran-formation">
      <h2 class="nv-screen-title">Formation officielle — {APPLICATION.nom}</h2>
      <p class="nv-muted tr-progress">
        {`Apprenant : ${p.apprenant} · Progression : ${passedCount} module(s) réussi(s) sur ${p.modules.length} (seuil de réussite : 14/20).`}
      </p>
      {message && (
        <div class="nv-message" role="status" data-testid="message-formation">
          <span>{message}</span>
          <button type="button" class="nv-btn" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}
      {quiz && quizDef && (
        <QuizForm
          def={quizDef}
          quiz={buildQuiz(quizDef)}
          answers={quiz.answers}
          busy={busy}
          onAnswer={answer}
          onCancel={() => setQuiz(null)}
          onSubmit={() => void submit()}
        />
      )}
      <div class="tr-cards">
        {p.modules.map((m) => (
          <ModuleCard
            key={m.id}
            def={m}
            row={rows[m.id]}
            count={counts[m.id] ?? 0}
            onTrain={() => p.onTrain(m.id)}
            onEvaluate={() => openQuiz(m.id)}
            onCertificate={() => {
              const row = rows[m.id];
              if (row && isPassed(row.note)) setTitle(certificateRequest(m, row, p.apprenant));
            }}
          />
        ))}
      </div>
      {allPassed && <DiplomaCard onOpen={() => void showDiploma()} />}
      {title && (
        <TitlePreview request={title} busy={busy} onDownload={() => void download()} onClose={() => setTitle(null)} />
      )}
    </section>
  );
}

/** Reads the account's marks and the count of training records per module. */
function useProgressLoad(
  compte: string,
  modules: readonly ModuleDefinition[],
  setRows: (rows: Record<string, TrainingRow>) => void,
  setCounts: (counts: Record<string, number>) => void,
  setMessage: (text: string) => void,
) {
  useEffect(() => {
    let live = true;
    loadProgress(compte).then(
      (r) => live && setRows(r),
      (e) => live && setMessage(errorText(e, 'Lecture des résultats de formation impossible.')),
    );
    countTrainingRecords(modules).then((c) => live && setCounts(c), () => undefined);
    return () => {
      live = false;
    };
  }, [compte, modules]);
}

function DiplomaCard({ onOpen }: { onOpen: () => void }) {
  return (
    <div class="nv-card tr-diploma" data-testid="carte-diplome">
      <h3>Diplôme officiel ORVELA de fin de formation acquis</h3>
      <p>{`Tous les 5 modules ont atteint le seuil de ${PASS_MARK}/20.`}</p>
      <button type="button" class="nv-btn nv-primary" data-testid="ouvrir-diplome" onClick={onOpen}>
        <Icon name="certificat" size={16} />
        Ouvrir le diplôme officiel ORVELA
      </button>
    </div>
  );
}

interface ModuleCardProps {
  def: ModuleDefinition;
  row: TrainingRow | undefined;
  count: number;
  onTrain: () => void;
  onEvaluate: () => void;
  onCertificate: () => void;
}

function ModuleCard({ def, row, count, onTrain, onEvaluate, onCertificate }: ModuleCardProps) {
  const passed = isPassed(row?.note);
  const badge = !row ? 'À commencer' : passed ? 'Réussi' : 'À reprendre';
  const tone = !row ? 'tr-badge-new' : passed ? 'tr-badge-ok' : 'tr-badge-retry';
  return (
    <article class="nv-card tr-module" data-testid={`formation-${def.id}`}>
      <div class="tr-module-head">
        <h3>
          <Icon name={def.icone} size={16} />
          {def.nom}
        </h3>
        <span class={`tr-badge ${tone}`} data-testid={`badge-formation-${def.id}`}>
          {badge}
        </span>
      </div>
      <p class="nv-muted">
        {`Exercice guidé sur « ${def.objetCentral} » · Fiches d'entraînement créées : ${count} · Note : `}
        {row ? `${row.note}/20` : 'À évaluer'}
      </p>
      <div class="nv-row">
        <button type="button" class="nv-btn nv-primary" onClick={onTrain}>
          <Icon name="formation" size={16} />
          S'entraîner en mode formation
        </button>
        <button type="button" class="nv-btn" data-testid={`evaluer-${def.id}`} onClick={onEvaluate}>
          Passer l'évaluation (/20)
        </button>
        {passed && (
          <button type="button" class="nv-btn" data-testid={`certificat-${def.id}`} onClick={onCertificate}>
            <Icon name="certificat" size={16} />
            Certificat officiel
          </button>
        )}
      </div>
    </article>
  );
}
