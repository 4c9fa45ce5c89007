import { describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { certificateRequest, diplomaRequest, titleTexts } from './titles';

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

  test('two diploma openings give two references', () => {
    const a = diplomaRequest('Awa Mbemba', new Date(1_700_000_001_234));
    const b = diplomaRequest('Awa Mbemba', new Date(1_700_000_005_678));
    expect([a.reference, b.reference]).toEqual(['DIPL-NRV-1234', 'DIPL-NRV-5678']);
    expect(titleTexts(a).nomFichier).toBe('Diplome-ORVELA-DIPL-NRV-1234.pdf');
    expect(titleTexts(a).declarationApercu).toBe(
      "ORVELA certifie que Awa Mbemba a réussi l'intégralité des 5 modules de formation à l'utilisation de ORVELA Norvane.",
    );
  });
});
