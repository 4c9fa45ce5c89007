// The guest's bill as an independent reader sees it (poppler): letterhead, guest, room and dates,
// the lines, the total, the payments by method, the balance and the amount in words. The file is
// kept under test-results/documents/ to be looked at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { defaultStructure } from '../domain/identity';
import { billFigures, billReference, buildBillDocument, type BillInput } from './bill';
import { buildPageDescription } from './pageDescription';
import { renderPdf } from './pdfWriter';

const OUT = join(process.cwd(), 'test-results', 'documents');

// Worked by hand: 3 × 18 000 + 4 000 + 2 500 = 60 500; paid 20 000 cash + 2 500 Wave + 13 000 MTN = 35 500; due 25 000.
const input: BillInput = {
  structure: { ...defaultStructure(), nomOrganisme: 'Hôtel Le Palmier' },
  numero: 7,
  dateDocument: '01/12/2026',
  client: { nom: 'Mme Ndinga', piece: 'CNI-CG-1234', telephone: '+242 06 123 45 67' },
  chambre: 'CH-101',
  arrivee: '28/11/2026',
  depart: '01/12/2026',
  fiche: 'SEJ-2026-0042',
  lignes: [
    { date: '28/11/2026', libelle: 'Nuitée complète — chambre CH-101', quantite: 3, prixUnitaire: 18000, montant: 54000 },
    { date: '29/11/2026', libelle: 'Petit-déjeuner', quantite: 1, prixUnitaire: 4000, montant: 4000 },
    { date: '30/11/2026', libelle: 'Boissons', quantite: 1, prixUnitaire: 2500, montant: 2500 },
  ],
  paiements: [
    { date: '28/11/2026', mode: 'Espèces', libelle: 'Acompte', montant: 20000 },
    { date: '30/11/2026', mode: 'Wave', libelle: 'Boissons', montant: 2500 },
    { date: '30/11/2026', mode: 'MTN Mobile Money', libelle: 'Règlement', montant: 10000 },
    { date: '01/12/2026', mode: 'MTN Mobile Money', libelle: 'Règlement', montant: 3000 },
  ],
};

const text = (file: string) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/\u00A0/g, ' ');

async function pdfText(name: string, doc: ReturnType<typeof buildBillDocument>): Promise<string> {
  mkdirSync(OUT, { recursive: true });
  const file = join(OUT, `${name}.pdf`);
  writeFileSync(file, await renderPdf(buildPageDescription(doc)));
  return text(file);
}

describe('the guest bill', () => {
  test('figures: total, paid by method in order, balance', () => {
    expect(billFigures(input)).toEqual({
      total: 60500,
      paye: 35500,
      solde: 25000,
      parMode: [
        { mode: 'Espèces', montant: 20000 },
        { mode: 'Wave', montant: 2500 },
        { mode: 'MTN Mobile Money', montant: 13000 },
      ],
    });
    expect(billReference(7)).toBe('FAC-000007');
  });

  test('read back from the PDF: letterhead, guest, lines, total, payments, balance, amount in words', async () => {
    const t = await pdfText('facture-solde-du', buildBillDocument(input));
    for (const s of [
      'Hôtel Le Palmier',
      'FACTURE N° FAC-000007',
      'Client : Mme Ndinga, pièce CNI-CG-1234',
      'Chambre CH-101 — du 28/11/2026 au 01/12/2026',
      'Petit-déjeuner',
      'Payé par MTN Mobile Money : 13 000 FCFA',
      'Solde dû : 25 000 FCFA',
      'Arrêtée la présente facture à la somme de soixante mille cinq cents francs CFA.',
    ]) {
      expect(t).toContain(s);
    }
    expect(t).toMatch(/Nuitée complète — chambre CH-101\s+3\s+18 000 FCFA\s+54 000 FCFA/);
    expect(t).toMatch(/TOTAL\s+60 500 FCFA/);
  });

  test('paid in full it is a receipt with nothing due', async () => {
    const paid = { ...input, paiements: [...input.paiements, { date: '01/12/2026', mode: 'Espèces', libelle: 'Solde', montant: 25000 }] };
    const t = await pdfText('recu-solde', buildBillDocument(paid));
    expect(t).toContain('REÇU N° FAC-000007');
    expect(t).toContain('Solde : 0 FCFA — Soldé');
    expect(t).toContain('Arrêté le présent reçu à la somme de soixante mille cinq cents francs CFA.');
    expect(t).not.toContain('Solde dû');
  });
});
