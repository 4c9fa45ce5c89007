import { describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import type { TrainingRow } from './marking';
import { certificateRequest, diplomaEarnedDay, diplomaRequest, issueDiploma, titleTexts } from './titles';

describe('title texts', () => {
  test('certificate from the stored row', () => {
    const req = certificateRequest(
      MODULES[0],
      { id: 'A::module1', apprenant_id: 'A', module_id: 'module1', etat: 'reussi', note: 16, date_reussite: '02/11/2026', date_delivrance: '02/11/2026', reference: 'CERT-NRV-MODULE1-6452' },
      'Awa Mbemba',
    );
    const t = titleTexts(req);
    expect(t.nomFichier).toBe('Certificat-ORVELA-CERT-NRV-MODULE1-6452.pdf');
    expect(t.titre).toBe('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(t.declarationPdf).toBe(
      "ORVELA certifie que Awa Mbemba a réussi avec succès le module « Chambres et tarifs » de la formation officielle à l'utilisation de ORVELA Norvane, avec la note vérifiée de 16/20 (seuil requis : 14/20).",
    );
    expect(t.lignes).toEqual([
      ['Application métier', 'ORVELA Norvane (v1.0.1)'],
      ['Module validé', 'Chambres et tarifs — Note 16/20'],
      ['Date de réussite / Date de délivrance', '02/11/2026 / 02/11/2026'],
    ]);
  });

  test('a diploma is dated the day it was earned, with the reference it was issued with', () => {
    const row = issueDiploma('awa.m', '21/11/2026', new Date(1_700_000_001_234));
    expect(row).toMatchObject({ id: 'awa.m::diplome', apprenant_id: 'awa.m', module_id: 'diplome', reference: 'DIPL-NRV-1234', date_reussite: '21/11/2026', date_delivrance: '21/11/2026' });
    const a = diplomaRequest('Awa Mbemba', row);
    expect(a).toMatchObject({ typeTitre: 'diplome', reference: 'DIPL-NRV-1234', dateReussite: '21/11/2026', dateDelivrance: '21/11/2026', apprenant: 'Awa Mbemba' });
    expect(titleTexts(a).nomFichier).toBe('Diplome-ORVELA-DIPL-NRV-1234.pdf');
    expect(titleTexts(a).declarationApercu).toBe(
      "ORVELA certifie que Awa Mbemba a réussi l'intégralité des 5 modules de formation à l'utilisation de ORVELA Norvane.",
    );
  });
});

describe('the day a course was completed', () => {
  const passed = (id: string, note: number, date_reussite?: string): TrainingRow => ({ id: `a::${id}`, apprenant_id: 'a', module_id: id, etat: note >= 14 ? 'reussi' : 'en_cours', note, reference: 'x', date_reussite });
  const now = new Date(2026, 11, 13);
  test.each<[string, Record<string, TrainingRow>, string | null]>([
    ['the latest first pass, across months and years', { module1: passed('module1', 16, '30/12/2025'), module2: passed('module2', 20, '02/01/2026'), module3: passed('module3', 16, '15/11/2025'), module4: passed('module4', 16, '01/01/2026'), module5: passed('module5', 20, '31/12/2025') }, '02/01/2026'],
    ['a module not passed: none yet', { module1: passed('module1', 16, '30/12/2025'), module2: passed('module2', 12), module3: passed('module3', 16, '15/11/2025'), module4: passed('module4', 16, '01/01/2026'), module5: passed('module5', 20, '31/12/2025') }, null],
    ['a module never tried: none yet', { module1: passed('module1', 16, '30/12/2025') }, null],
    ['a passed row without its date counts today', { module1: passed('module1', 16), module2: passed('module2', 20, '02/01/2026'), module3: passed('module3', 16, '15/11/2025'), module4: passed('module4', 16, '01/01/2026'), module5: passed('module5', 20, '31/12/2025') }, '13/12/2026'],
  ])('%s', (_name, rows, day) => {
    expect(diplomaEarnedDay(MODULES, rows, now)).toBe(day);
  });
});
