import { describe, expect, test } from 'vitest';
import { defaultStructure } from '../domain/identity';
import { buildPageDescription } from '../documents/pageDescription';
import { buildPrintDocument } from '../documents/printDocument';
import { TRAINING_MARK } from '../documents/tableDocument';
import type { CashClose, CloseFigures } from './cashClose';
import { buildCashCloseDocument, closeFileName, PROVISIONAL_NOTE } from './cashCloseDocument';

const figures: CloseFigures = {
  lignes: [
    { mode: 'Espèces', entrees: 60000, sorties: 15000, net: 45000, nb: 3 },
    { mode: 'Mobile Money', entrees: 35000, sorties: 0, net: 35000, nb: 1 },
  ],
  total: { mode: 'Total', entrees: 95000, sorties: 15000, net: 80000, nb: 4 },
  fond: 10000,
  especesEntrees: 60000,
  especesSorties: 15000,
  especesAttendues: 55000,
  mouvements: [{}, {}, {}, {}] as CloseFigures['mouvements'],
  aPart: [],
};
const empty: CloseFigures = {
  lignes: [],
  total: { mode: 'Total', entrees: 0, sorties: 0, net: 0, nb: 0 },
  fond: 0,
  especesEntrees: 0,
  especesSorties: 0,
  especesAttendues: 0,
  mouvements: [],
  aPart: [],
};
const SUM = 'Fond de caisse 10 000 FCFA + entrées espèces 60 000 FCFA − sorties espèces 15 000 FCFA';
const confirmed: CashClose = {
  jour: '03/12/2026',
  le: '2026-12-03T21:30:00.000Z',
  par: 'gerant',
  entrees: 95000,
  sorties: 15000,
  net: 80000,
  fond: 10000,
  especesAttendues: 55000,
  especesComptees: 56000,
  ecart: 1000,
  mouvements: 4,
  comptages: [
    { mode: 'Espèces', attendu: 55000, compte: 56000, ecart: 1000 },
    { mode: 'Mobile Money', attendu: 35000, compte: 34000, ecart: -1000 },
  ],
};
const base = { jour: '03/12/2026', structure: defaultStructure(), dateDocument: '04/12/2026' };

describe('the cash close document', () => {
  test('lines per payment method through the list builder, the day total, reference and file name', () => {
    const d = buildCashCloseDocument({ ...base, figures });
    expect(d.titre).toBe('Clôture de caisse du 03/12/2026');
    expect(d.entetes).toEqual(['Mode paiement', 'Entrées', 'Sorties', 'Net']);
    expect(d.lignes).toEqual([
      ['Espèces', '60 000 FCFA', '15 000 FCFA', '45 000 FCFA'],
      ['Mobile Money', '35 000 FCFA', '0 FCFA', '35 000 FCFA'],
    ]);
    expect(d.alignements).toEqual(['left', 'right', 'right', 'right']);
    expect(d.ligneTotaux).toEqual(['TOTAL (4 mouvement(s))', '95 000 FCFA', '15 000 FCFA', '80 000 FCFA']);
    expect([d.reference, closeFileName(base.jour), d.dateDocument, d.signable]).toEqual(['CLOTURE-20261203', 'CLOTURE-20261203.pdf', '04/12/2026', true]);
  });

  test.each([
    ['the hotel\'s books', false, { signable: true, filigrane: undefined }],
    ['a trainee\'s close', true, { signable: false, filigrane: TRAINING_MARK }],
  ])('marked as training or not: %s', (_name, training, expected) => {
    const d = buildCashCloseDocument({ ...base, figures, training });
    expect({ signable: d.signable, filigrane: d.filigrane }).toEqual(expected);
    expect(buildPrintDocument(d).includes(TRAINING_MARK)).toBe(training);
  });

  test.each<[string, Parameters<typeof buildCashCloseDocument>[0], (string | RegExp)[]]>([
    ['not yet counted', { ...base, figures }, ['Espèces attendues : 55 000 FCFA', SUM, PROVISIONAL_NOTE]],
    [
      'counted on screen, not confirmed, with a wallet',
      { ...base, figures, especesComptees: 50000, comptes: { 'Mobile Money': 35000 } },
      ['Espèces attendues : 55 000 FCFA', SUM, 'Espèces comptées : 50 000 FCFA', 'Écart espèces : -5 000 FCFA (manquant)', 'Mobile Money : attendu 35 000 FCFA, compté 35 000 FCFA, écart 0 FCFA', PROVISIONAL_NOTE],
    ],
    [
      'confirmed: the confirmed counts win over one typed since',
      { ...base, figures, cloture: confirmed, especesComptees: 1 },
      [
        'Espèces attendues : 55 000 FCFA',
        SUM,
        'Espèces comptées : 56 000 FCFA',
        'Écart espèces : 1 000 FCFA (excédent)',
        'Mobile Money : attendu 35 000 FCFA, compté 34 000 FCFA, écart -1 000 FCFA (manquant)',
        /^Clôture confirmée le .+ par gerant\.$/,
      ],
    ],
    [
      'movements left apart are named with their total',
      { ...base, figures: { ...figures, aPart: [{ montant_mvt: 7000 }, { montant_mvt: 2500 }] as unknown as CloseFigures['aPart'] } },
      ['Espèces attendues : 55 000 FCFA', SUM, 'Hors totaux, en attente ou à vérifier : 2 mouvement(s), 9 500 FCFA', PROVISIONAL_NOTE],
    ],
    [
      'a day without movement',
      { ...base, figures: empty, especesComptees: 0 },
      ['Aucun mouvement de caisse ce jour.', 'Espèces attendues : 0 FCFA', 'Fond de caisse 0 FCFA + entrées espèces 0 FCFA − sorties espèces 0 FCFA', 'Espèces comptées : 0 FCFA', 'Écart espèces : 0 FCFA', PROVISIONAL_NOTE],
    ],
  ])('notes: %s', (_name, input, expected) => {
    const notes = buildCashCloseDocument(input).notes ?? [];
    expect(notes).toHaveLength(expected.length);
    expected.forEach((e, i) => (typeof e === 'string' ? expect(notes[i]).toBe(e) : expect(notes[i]).toMatch(e)));
  });

  test('the PDF page and the print document carry the notes between the table and the signature', () => {
    const d = buildCashCloseDocument({ ...base, figures, especesComptees: 50000 });
    const content = buildPageDescription(d).content as { table?: unknown; stack?: { text: string }[]; unbreakable?: boolean }[];
    const tableAt = content.findIndex((n) => n.table !== undefined);
    const notesAt = content.findIndex((n) => n.stack?.some((s) => s.text === 'Espèces comptées : 50 000 FCFA'));
    const signatureAt = content.findIndex((n) => n.unbreakable);
    expect(tableAt).toBeGreaterThan(0);
    expect(notesAt).toBe(tableAt + 1);
    expect(signatureAt).toBe(notesAt + 1);
    const html = buildPrintDocument(d);
    const at = (s: string) => html.indexOf(s);
    expect(at('<p class="note">Écart espèces : -5 000 FCFA (manquant)</p>')).toBeGreaterThan(at('</table>'));
    expect(at('<div class="sign">')).toBeGreaterThan(at('<p class="note">'));
  });
});
