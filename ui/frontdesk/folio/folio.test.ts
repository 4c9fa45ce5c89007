import { describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../../domain/types';
import { dayOf } from '../days';
import { extraMovement, folioOf, linkCandidates, paymentMovement, stayAfterPayment } from './folio';

// Worked by hand: 3 nights at 18 000 = 54 000; extras 6 500 (charged to the room) and 3 000
// (paid on the spot by Wave); 35 000 paid on the stay, of which 10 000 came through a linked
// "Entrée" by MTN, so 25 000 is the deposit in cash. Owed 63 500, paid 38 000, balance 25 500.
const stay = {
  id: 's1', numero_fiche: 'SEJ-2026-0001', client_nom: 'M. Okemba', numero_chambre: 'CH-101',
  date_arrivee: '28/11/2026', date_depart: '01/12/2026', formule: 'Nuitée complète',
  quantite: 3, prix_unitaire: 18000, montant_verse: 35000, mode_reglement: 'Espèces', statut: 'En cours',
} as unknown as ModuleRecord;

const mv = (id: string, v: Record<string, unknown>): ModuleRecord =>
  ({ id, numero_chambre: 'CH-101', date_mvt: '29/11/2026', est_formation: false, ...v }) as unknown as ModuleRecord;

const caisse: ModuleRecord[] = [
  mv('e1', { type_mouvement: 'Extra bar / petit-déj', designation: 'Petit-déjeuner', montant_mvt: 6500, statut: 'En attente', mode_paiement: 'Espèces', sejour_lie: 's1' }),
  mv('e2', { type_mouvement: 'Extra bar / petit-déj', designation: 'Bières', montant_mvt: 3000, statut: 'Validé', mode_paiement: 'Wave', sejour_lie: 's1' }),
  mv('p1', { type_mouvement: 'Entrée', designation: 'Règlement', montant_mvt: 10000, statut: 'Validé', mode_paiement: 'MTN Mobile Money', sejour_lie: 's1', date_mvt: '30/11/2026' }),
  mv('x1', { type_mouvement: 'Extra bar / petit-déj', montant_mvt: 2000, statut: 'En attente', sejour_lie: 'other' }),
  mv('o1', { type_mouvement: 'Sortie', montant_mvt: 4000, statut: 'Validé', sejour_lie: 's1' }),
  mv('t1', { type_mouvement: 'Extra bar / petit-déj', montant_mvt: 9000, statut: 'En attente', sejour_lie: 's1', est_formation: true }),
  mv('c1', { type_mouvement: 'Extra bar / petit-déj', montant_mvt: 1500, statut: 'Validé' }),
  mv('c2', { type_mouvement: 'Entrée', montant_mvt: 5000, statut: 'Validé', date_mvt: '05/12/2026' }),
  mv('c3', { type_mouvement: 'Entrée', montant_mvt: 5000, statut: 'Validé', numero_chambre: 'CH-102' }),
  mv('c4', { type_mouvement: 'Charge hôtel', montant_mvt: 5000, statut: 'Validé' }),
];

describe('the folio of a stay', () => {
  test('nights, linked extras and payments, and the balance', () => {
    const f = folioOf(stay, caisse);
    expect(f.lignes.map((l) => [l.kind, l.id, l.montant, l.aRegler])).toEqual([
      ['nuitees', null, 54000, false],
      ['extra', 'e1', 6500, true],
      ['extra', 'e2', 3000, false],
    ]);
    expect(f.paiements.map((p) => [p.kind, p.mode, p.montant])).toEqual([
      ['acompte', 'Espèces', 25000],
      ['extra', 'Wave', 3000],
      ['encaissement', 'MTN Mobile Money', 10000],
    ]);
    expect([f.totalDu, f.totalPaye, f.solde, f.solde_regle]).toEqual([63500, 38000, 25500, false]);
    expect(f.parMode).toEqual([
      { mode: 'Espèces', montant: 25000 },
      { mode: 'Wave', montant: 3000 },
      { mode: 'MTN Mobile Money', montant: 10000 },
    ]);
  });

  test.each<[string, Record<string, unknown>, number, number]>([
    // A linked entry beyond the amount on the stay (linked after the fact) still counts, no deposit line.
    ['a linked entry not yet on the stay', { montant_verse: 5000 }, 13000, 50500],
    ['nothing paid on the stay', { montant_verse: 0 }, 13000, 50500],
    ['everything paid', { montant_verse: 60500 }, 63500, 0],
    ['an agreed total kept whole (100 000 for 3 nights)', { prix_unitaire: 33333, montant_convenu: 100000, montant_verse: 10000 }, 13000, 96500],
  ])('%s', (_, change, paid, balance) => {
    const f = folioOf({ ...stay, ...change } as ModuleRecord, caisse);
    expect([f.totalPaye, f.solde]).toEqual([paid, balance]);
    expect(f.solde_regle).toBe(balance <= 0);
  });

  test('an early departure charges the nights spent', () => {
    const f = folioOf(stay, caisse, { today: dayOf('30/11/2026')! });
    expect([f.lignes[0].quantite, f.lignes[0].montant]).toEqual([2, 36000]);
  });

  test('training movements make the training folio only', () => {
    expect(folioOf(stay, caisse, { training: true }).lignes.map((l) => l.id)).toEqual([null, 't1']);
  });

  test('unlinked extras and payments of the room within the stay are offered for linking', () => {
    expect(linkCandidates(stay, caisse).map((m) => m.id)).toEqual(['c1']);
  });
});

describe('what the actions write', () => {
  const ctx = { user: 'awa', today: dayOf('01/12/2026')!, caisse, now: new Date(2026, 11, 1, 10, 0, 0, 1234) };

  test('a payment is a validated entry linked to the stay', () => {
    expect(paymentMovement(stay, 25500, 'MTN Mobile Money', ctx)).toMatchObject({
      type_mouvement: 'Entrée', date_mvt: '01/12/2026', numero_chambre: 'CH-101', receptionniste: 'awa',
      mode_paiement: 'MTN Mobile Money', montant_mvt: 25500, statut: 'Validé', sejour_lie: 's1',
      reference_mvt: 'CAI-2026-1234',
    });
  });

  test.each<[boolean, string]>([
    [false, 'En attente'],
    [true, 'Validé'],
  ])('an extra paid now: %s → %s', (now, statut) => {
    const m = extraMovement(stay, { designation: ' Dîner ', montant: 7000, payeMaintenant: now, mode: 'Wave' }, ctx);
    expect(m).toMatchObject({ type_mouvement: 'Extra bar / petit-déj', designation: 'Dîner', statut, sejour_lie: 's1' });
  });

  test.each<[number, number, Record<string, unknown>]>([
    [25500, 25500, { montant_verse: 60500, reste_a_payer: 0, statut: 'Soldé' }],
    [10000, 25500, { montant_verse: 45000, reste_a_payer: 9000 }],
  ])('paying %i on a balance of %i', (amount, balance, expected) => {
    const patch = stayAfterPayment(stay, amount, balance);
    expect(patch).toMatchObject(expected);
    if (!('statut' in expected)) expect(patch.statut).toBeUndefined();
  });
});
