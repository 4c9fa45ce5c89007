import { beforeEach, describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { freshDatabase } from '../store/testing';
import { openDb, TABLE_FORMATION } from '../store/db';
import { upsertRecord } from '../store/records';
import { INCOMPLETE_MESSAGE } from './marking';
import { countTrainingRecords, loadProgress, submitEvaluation } from './progress';
import { buildQuiz } from './quiz';

const stays = MODULES[1];
const quiz = buildQuiz(stays);
const withRight = (k: number) => quiz.map((q, i) => (i < k ? q.bonne : (q.bonne + 2) % 3));

beforeEach(freshDatabase);

describe('evaluations stored per learner', () => {
  test('a run of attempts: reference fixed at the first one, best mark and first success date kept', async () => {
    const steps = [
      { right: 2, at: '2026-11-20T09:00:00.481Z', note: 8, etat: 'en_cours', reussite: undefined },
      { right: 5, at: '2026-11-21T09:00:00.999Z', note: 20, etat: 'reussi', reussite: '21/11/2026' },
      { right: 2, at: '2026-11-25T09:00:00.555Z', note: 20, etat: 'reussi', reussite: '21/11/2026' },
    ];
    for (const s of steps) {
      const out = await submitEvaluation(stays, withRight(s.right), 'Awa Mbemba', new Date(s.at));
      expect(out.ok && out.mark).toBe(s.right * 4);
      const row = (await loadProgress('Awa Mbemba')).module2;
      expect(row).toMatchObject({ note: s.note, etat: s.etat, reference: `CERT-NRV-MODULE2-${String(Date.parse(steps[0].at)).slice(-4)}` });
      expect(row.date_reussite).toBe(s.reussite);
      expect(row.date_delivrance).toBe(s.reussite);
    }
  });

  test('an incomplete attempt is refused and writes nothing', async () => {
    const answers = withRight(5).map((a, i) => (i === 4 ? null : a));
    expect(await submitEvaluation(stays, answers, 'Awa Mbemba')).toEqual({ ok: false, message: INCOMPLETE_MESSAGE });
    expect(await (await openDb()).count(TABLE_FORMATION)).toBe(0);
  });

  test('two accounts with the same full name share their rows; another name does not see them', async () => {
    await submitEvaluation(stays, withRight(4), 'Awa Mbemba');
    expect((await loadProgress('Awa Mbemba')).module2?.note).toBe(16);
    expect(await loadProgress('Awa Mbemba Jr')).toEqual({});
  });

  test('training records are counted per module, real ones are not', async () => {
    await upsertRecord('chambres_hotel', { numero_chambre: 'CH-1' }, 'gerant', true);
    await upsertRecord('chambres_hotel', { numero_chambre: 'CH-2' }, 'autre', true);
    await upsertRecord('chambres_hotel', { numero_chambre: 'CH-3' }, 'gerant', false);
    await upsertRecord('caisse_reception', { designation: 'x' }, 'gerant', true);
    expect(await countTrainingRecords()).toEqual({ module1: 2, module2: 0, module3: 0, module4: 0, module5: 1 });
  });
});
