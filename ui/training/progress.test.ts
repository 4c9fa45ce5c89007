import { beforeEach, describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { freshDatabase } from '../store/testing';
import { openDb, TABLE_FORMATION } from '../store/db';
import { upsertRecord } from '../store/records';
import { INCOMPLETE_MESSAGE } from './marking';
import { countTrainingRecords, loadProgress, openDiploma, submitEvaluation } from './progress';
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
      const out = await submitEvaluation(stays, withRight(s.right), 'awa.m', new Date(s.at));
      expect(out.ok && out.mark).toBe(s.right * 4);
      const row = (await loadProgress('awa.m')).module2;
      expect(row).toMatchObject({ note: s.note, etat: s.etat, reference: `CERT-NRV-MODULE2-${String(Date.parse(steps[0].at)).slice(-4)}` });
      expect(row.date_reussite).toBe(s.reussite);
      expect(row.date_delivrance).toBe(s.reussite);
    }
  });

  test('an incomplete attempt is refused and writes nothing', async () => {
    const answers = withRight(5).map((a, i) => (i === 4 ? null : a));
    expect(await submitEvaluation(stays, answers, 'awa.m')).toEqual({ ok: false, message: INCOMPLETE_MESSAGE });
    expect(await (await openDb()).count(TABLE_FORMATION)).toBe(0);
  });

  test('marks belong to the account: two accounts of the same full name keep their own', async () => {
    await submitEvaluation(stays, withRight(4), 'awa.m');
    await submitEvaluation(stays, withRight(2), 'awa.mbemba2');
    expect((await loadProgress('awa.m')).module2).toMatchObject({ note: 16, apprenant_id: 'awa.m', id: 'awa.m::module2' });
    expect((await loadProgress('awa.mbemba2')).module2).toMatchObject({ note: 8, apprenant_id: 'awa.mbemba2' });
    expect(await loadProgress('Awa Mbemba')).toEqual({});
  });

  test('training records are counted per module, real ones are not', async () => {
    await upsertRecord('chambres_hotel', { numero_chambre: 'CH-1' }, 'gerant', true);
    await upsertRecord('chambres_hotel', { numero_chambre: 'CH-2' }, 'autre', true);
    await upsertRecord('chambres_hotel', { numero_chambre: 'CH-3' }, 'gerant', false);
    await upsertRecord('caisse_reception', { designation: 'x' }, 'gerant', true);
    expect(await countTrainingRecords()).toEqual({ module1: 2, module2: 0, module3: 0, module4: 0, module5: 1 });
  });
});

describe('the diploma', () => {
  const passAll = async (compte: string, days: string[]) => {
    for (let i = 0; i < MODULES.length; i++) await submitEvaluation(MODULES[i], buildQuiz(MODULES[i]).map((q) => q.bonne), compte, new Date(`${days[i]}T10:00:00Z`));
  };

  test('issued once: dated the day the last module was passed, the same reference and date on every reprint', async () => {
    await passAll('awa.m', ['2026-11-02', '2026-11-20', '2026-11-05', '2026-11-06', '2026-11-07']);
    const first = await openDiploma('awa.m', MODULES, new Date(1_765_000_004_321));
    expect(first).toMatchObject({ reference: 'DIPL-NRV-4321', date_reussite: '20/11/2026', date_delivrance: '20/11/2026' });
    const again = await openDiploma('awa.m', MODULES, new Date(1_765_999_009_876));
    expect(again).toEqual(first);
    expect((await loadProgress('awa.m')).diplome?.reference).toBe('DIPL-NRV-4321');
  });

  test('none before every module is passed; none for another account of the same name', async () => {
    await passAll('awa.m', ['2026-11-02', '2026-11-03', '2026-11-04', '2026-11-05', '2026-11-06']);
    await submitEvaluation(MODULES[0], withRight(5), 'awa.mbemba2');
    expect(await openDiploma('awa.mbemba2', MODULES)).toBeNull();
    expect(await (await openDb()).count(TABLE_FORMATION)).toBe(6);
  });
});
