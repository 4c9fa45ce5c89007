import { describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import type { ModuleDefinition } from '../domain/types';
import { INCOMPLETE_MESSAGE, markEvaluation, type Answers, type TrainingRow } from './marking';
import { buildQuiz } from './quiz';

const rooms = MODULES[0];
const quiz = buildQuiz(rooms);
/** Answers with the first `k` questions right and the others wrong. */
const withRight = (k: number): Answers => quiz.map((q, i) => (i < k ? q.bonne : (q.bonne + 1) % 3));
const at = (iso: string) => new Date(iso);

describe('quiz generated from the catalogue', () => {
  test.each(MODULES.map((m) => [m.id, m] as const))('%s: right options come from its definition', (_id, m) => {
    const q = buildQuiz(m);
    expect(q.map((x) => x.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
    expect(q.map((x) => x.options[x.bonne])).toEqual([
      m.objetCentral,
      m.champs.find((f) => f.obligatoire)!.libelle,
      m.documents[0].nom,
      "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
      "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
    ]);
    expect(q[0].enonce).toBe(`Quel objet métier principal gère le module « ${m.nom} » ?`);
  });

  test('fallbacks: no mandatory field, no field, no document', () => {
    const bare = (champs: ModuleDefinition['champs']): ModuleDefinition => ({ ...rooms, champs, documents: [] });
    const optional = bare(rooms.champs.map((f) => ({ ...f, obligatoire: false })));
    expect(buildQuiz(optional)[1].options[1]).toBe('N° chambre');
    expect(buildQuiz(bare([]))[1].options[1]).toBe('Référence');
    expect(buildQuiz(optional)[2].options[1]).toBe('Document Chambres et tarifs A4');
  });
});

describe('marking', () => {
  const first = at('2026-11-29T10:00:00.123Z');
  const row = (p: Partial<TrainingRow>): TrainingRow => ({
    id: 'Awa Mbemba::module1',
    apprenant_id: 'Awa Mbemba',
    module_id: 'module1',
    etat: 'en_cours',
    note: 0,
    reference: 'CERT-NRV-MODULE1-0123',
    ...p,
  });

  // right answers, stored row before, → note, etat, success date, reference, message start
  test.each([
    ['4 right passes with 16', 4, undefined, 16, 'reussi', '29/11/2026', 'CERT-NRV-MODULE1-0123', 'Évaluation réussie pour « Chambres et tarifs » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !'],
    ['3 right stays below with 12', 3, undefined, 12, 'en_cours', undefined, 'CERT-NRV-MODULE1-0123', 'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.'],
    ['a later 8 keeps 20, the pass and its date; the message reports the 8', 2,
      row({ note: 20, etat: 'reussi', date_reussite: '02/11/2026', date_delivrance: '02/11/2026', reference: 'CERT-NRV-MODULE1-7777' }),
      20, 'reussi', '02/11/2026', 'CERT-NRV-MODULE1-7777', 'Note obtenue : 8/20 (2/5).'],
    ['a pass after a failure keeps the reference of the failed attempt', 5, row({ note: 8, reference: 'CERT-NRV-MODULE1-4242' }),
      20, 'reussi', '29/11/2026', 'CERT-NRV-MODULE1-4242', 'Évaluation réussie pour « Chambres et tarifs » : 20/20 (5/5'],
    ['0 right on a fresh row still fixes the reference', 0, undefined, 0, 'en_cours', undefined, 'CERT-NRV-MODULE1-0123', 'Note obtenue : 0/20 (0/5).'],
  ] as const)('%s', (_name, right, before, note, etat, reussite, reference, message) => {
    const out = markEvaluation(rooms, quiz, withRight(right), 'Awa Mbemba', before, first);
    if (!out.ok) throw new Error(out.message);
    expect(out.mark).toBe(right * 4);
    expect(out.row).toMatchObject({ id: 'Awa Mbemba::module1', apprenant_id: 'Awa Mbemba', module_id: 'module1', note, etat, reference });
    expect(out.row.date_reussite).toBe(reussite);
    expect(out.row.date_delivrance).toBe(reussite);
    expect(out.message.startsWith(message)).toBe(true);
  });

  test.each([
    ['nothing answered', [null, null, null, null, null]],
    ['four of five', [0, 1, 1, 0, undefined]],
    ['a hole in the middle', [0, 1, null, 0, 1]],
  ] as const)('incomplete (%s) is refused', (_n, answers) => {
    expect(markEvaluation(rooms, quiz, answers, 'Awa Mbemba', undefined, first)).toEqual({ ok: false, message: INCOMPLETE_MESSAGE });
  });
});
