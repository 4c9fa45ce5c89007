import { beforeEach, describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../../domain/types';
import { readRecord, readTable, upsertRecord } from '../../store/records';
import { freshDatabase, rawJournal } from '../../store/testing';
import { closeCashDay } from '../cashCloseActions';
import { dayOf } from '../days';
import { folioOf } from './folio';
import { addExtra, leaveBalanceDue, linkMovement, takePayment } from './folioActions';

const TODAY = dayOf('01/12/2026')!;
const owner = { user: 'proprietaire', role: 'proprietaire', training: false };
const operator = { user: 'awa', role: 'operateur', training: false };

let stay: ModuleRecord;
beforeEach(async () => {
  await freshDatabase();
  // 2 nights at 18 000, 10 000 paid: 26 000 due before extras.
  stay = await upsertRecord('sejours_passages', {
    id: 's1', numero_fiche: 'SEJ-1', client_nom: 'Mme Ndinga', numero_chambre: 'CH-101', date_arrivee: '29/11/2026',
    date_depart: '01/12/2026', formule: 'Nuitée complète', quantite: 2, prix_unitaire: 18000, montant_total: 36000,
    montant_verse: 10000, reste_a_payer: 26000, mode_reglement: 'Espèces', statut: 'Acompte',
  }, 'proprietaire');
});

const folioNow = async () => folioOf((await readRecord('sejours_passages', 's1'))!, await readTable('caisse_reception'));

describe('the folio at the desk', () => {
  test('two extras then the balance taken by MTN: the stay is "Soldé", the entry linked and journaled', async () => {
    await addExtra(stay, { designation: 'Petit-déjeuner', montant: 4000, payeMaintenant: false, mode: 'Espèces' }, operator, TODAY);
    await addExtra(stay, { designation: 'Boissons', montant: 2500, payeMaintenant: true, mode: 'Wave' }, operator, TODAY);
    expect((await folioNow()).solde).toBe(30000);
    const out = await takePayment(stay, 30000, 'MTN Mobile Money', operator, TODAY);
    expect(out.stay).toMatchObject({ montant_verse: 40000, reste_a_payer: 0, statut: 'Soldé' });
    expect(out.movement).toMatchObject({ type_mouvement: 'Entrée', mode_paiement: 'MTN Mobile Money', sejour_lie: 's1', date_mvt: '01/12/2026' });
    const f = await folioNow();
    expect([f.totalDu, f.totalPaye, f.solde, f.solde_regle]).toEqual([42500, 42500, 0, true]);
    expect((await rawJournal()).slice(-2).map((e) => e.action)).toEqual(['ENCAISSEMENT', 'ENCAISSEMENT']);
  });

  test('a stay changed since it was shown: the payment is refused and nothing is written', async () => {
    await upsertRecord('sejours_passages', { id: 's1', observations: 'changé ailleurs' }, 'proprietaire');
    await expect(takePayment(stay, 26000, 'Espèces', operator, TODAY)).rejects.toThrow(/modifiée/);
    expect(await readTable('caisse_reception')).toEqual([]);
    expect((await readRecord('sejours_passages', 's1'))?.montant_verse).toBe(10000);
  });

  test.each<[string, () => Promise<unknown>]>([
    ['no amount', () => takePayment(stay, 0, 'Espèces', operator, TODAY)],
    ['no label for an extra', () => addExtra(stay, { designation: ' ', montant: 500, payeMaintenant: true, mode: 'Espèces' }, operator, TODAY)],
    ['no reason for a balance left due', () => leaveBalanceDue(stay, '  ', operator, TODAY)],
  ])('refused: %s', async (_, act) => {
    await expect(act()).rejects.toThrow(/Indiquez/);
    expect(await readTable('caisse_reception')).toEqual([]);
  });

  test("an operator may not take a payment on a closed day's cash; the owner may", async () => {
    await closeCashDay(TODAY, 0, 'proprietaire');
    await expect(takePayment(stay, 1000, 'Espèces', operator, TODAY)).rejects.toThrow(/clôturée/);
    await expect(takePayment(stay, 1000, 'Espèces', owner, TODAY)).resolves.toBeTruthy();
  });

  test('an older movement linked to the stay joins its folio', async () => {
    const old = await upsertRecord('caisse_reception', { id: 'm0', type_mouvement: 'Extra bar / petit-déj', numero_chambre: 'CH-101', date_mvt: '30/11/2026', montant_mvt: 1500, statut: 'En attente' }, 'awa');
    await linkMovement(stay, old, operator);
    expect((await folioNow()).solde).toBe(27500);
  });

  test('a balance left due keeps its reason on the stay, journaled', async () => {
    const r = await leaveBalanceDue(stay, 'Entreprise paiera par virement', operator, TODAY);
    expect(r.motif_solde_du).toBe('01/12/2026 : Entreprise paiera par virement');
    expect((await rawJournal()).at(-1)).toMatchObject({ action: 'SOLDE_DU', utilisateur: 'awa' });
  });
});
