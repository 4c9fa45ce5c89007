// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterAll, afterEach, beforeEach, expect, test, vi } from 'vitest';
import { MODULES } from '../../domain/catalogue';
import { loadExamples } from '../../store/examples';
import { readRecord, readTable, upsertRecord } from '../../store/records';
import { freshDatabase, rawJournal } from '../../store/testing';
import { GuestFlowActions } from '../GuestFlow';
import { forgetHotelDaySettings } from '../hotelToday';

const tz = process.env.TZ;
process.env.TZ = 'Africa/Brazzaville';
afterAll(() => {
  if (tz === undefined) delete process.env.TZ;
  else process.env.TZ = tz;
});
beforeEach(async () => {
  await freshDatabase();
  forgetHotelDaySettings();
  await loadExamples('gerant');
});
afterEach(cleanup);

const stays = MODULES.find((m) => m.id === 'module2')!;

async function departFrom(id: string, at = new Date(2026, 10, 30, 10, 0)) {
  const onMessage = vi.fn();
  const stay = (await readRecord('sejours_passages', id))!;
  render(
    <GuestFlowActions def={stays} record={stay} canWrite identifiant="gerant" training={false} devise="FCFA" now={() => at} onMessage={onMessage} onChanged={vi.fn()} onTransform={vi.fn()} />,
  );
  fireEvent.click(await screen.findByTestId('btn-depart-sejour'));
  return onMessage;
}

// SEJ-NRV-103: CH-101, 28/11 → 30/11, 2 × 18 000 = 36 000, 25 000 paid; a breakfast of 4 000 charged to the room: 15 000 due.
test('"Départ" with a balance opens the folio; "Encaisser" settles it and the departure goes on', async () => {
  await upsertRecord('caisse_reception', { id: 'x1', type_mouvement: 'Extra bar / petit-déj', designation: 'Petit-déjeuner', numero_chambre: 'CH-101', date_mvt: '29/11/2026', montant_mvt: 4000, mode_paiement: 'Espèces', statut: 'En attente', sejour_lie: 'ex-module2-3' }, 'gerant');
  const onMessage = await departFrom('ex-module2-3');
  const folio = await screen.findByTestId('dialogue-folio');
  await waitFor(() => expect(within(folio).getByTestId('folio-solde').textContent).toBe('15 000 FCFA'));
  expect(within(folio).getByTestId('folio-etat').textContent).toBe('Solde dû');
  expect(within(folio).getByTestId('folio-total').textContent).toBe('40 000 FCFA');
  fireEvent.change(within(folio).getByTestId('folio-mode'), { target: { value: 'MTN Mobile Money' } });
  fireEvent.click(within(folio).getByTestId('btn-encaisser'));
  await waitFor(() => expect(within(folio).getByTestId('folio-etat').textContent).toBe('Soldé'));
  const entry = (await readTable('caisse_reception')).find((m) => m.type_mouvement === 'Entrée' && m.sejour_lie === 'ex-module2-3');
  expect(entry).toMatchObject({ montant_mvt: 15000, mode_paiement: 'MTN Mobile Money', statut: 'Validé' });
  fireEvent.click(within(folio).getByTestId('btn-folio-depart'));
  await waitFor(() => expect(onMessage).toHaveBeenCalledWith('Départ enregistré : séjour clôturé, chambre CH-101 « À nettoyer ».'));
  expect((await readRecord('sejours_passages', 'ex-module2-3'))).toMatchObject({ statut: 'Clôturé', montant_verse: 40000, reste_a_payer: 0 });
});

test('leaving the balance due needs a reason, kept and journaled before the departure', async () => {
  const onMessage = await departFrom('ex-module2-3');
  const folio = await screen.findByTestId('dialogue-folio');
  await waitFor(() => expect(within(folio).getByTestId('folio-solde').textContent).toBe('11 000 FCFA'));
  fireEvent.click(within(folio).getByTestId('btn-folio-laisser-du'));
  await waitFor(() => expect(within(folio).getByTestId('folio-message').textContent).toBe('Indiquez le motif du solde laissé dû.'));
  fireEvent.input(within(folio).getByTestId('folio-motif'), { target: { value: 'Réglera lundi' } });
  fireEvent.click(within(folio).getByTestId('btn-folio-laisser-du'));
  await waitFor(() => expect(onMessage).toHaveBeenCalledWith('Départ enregistré : séjour clôturé, chambre CH-101 « À nettoyer ».'));
  expect((await readRecord('sejours_passages', 'ex-module2-3'))).toMatchObject({ statut: 'Clôturé', motif_solde_du: '30/11/2026 : Réglera lundi', reste_a_payer: 11000 });
  expect((await rawJournal()).map((e) => e.action)).toContain('SOLDE_DU');
});

test('an early departure: the account charges the nights spent, then the change is shown without the settled balance', async () => {
  await upsertRecord('caisse_reception', { id: 'x2', type_mouvement: 'Extra bar / petit-déj', designation: 'Dîner', numero_chambre: 'CH-101', date_mvt: '28/11/2026', montant_mvt: 10000, mode_paiement: 'Espèces', statut: 'En attente', sejour_lie: 'ex-module2-3' }, 'gerant');
  // On the 29th: 1 night of 18 000 + 10 000 − 25 000 paid = 3 000 due.
  const onMessage = await departFrom('ex-module2-3', new Date(2026, 10, 29, 10, 0));
  const folio = await screen.findByTestId('dialogue-folio');
  await waitFor(() => expect(within(folio).getByTestId('folio-solde').textContent).toBe('3 000 FCFA'));
  fireEvent.click(within(folio).getByTestId('btn-encaisser'));
  await waitFor(() => expect(within(folio).getByTestId('folio-etat').textContent).toBe('Soldé'));
  fireEvent.click(within(folio).getByTestId('btn-folio-depart'));
  const change = await screen.findByTestId('dialogue-depart-anticipe');
  expect(change.textContent).not.toContain('présente un solde dû');
  fireEvent.click(within(change).getByRole('button', { name: 'Confirmer le départ' }));
  await waitFor(() => expect(onMessage).toHaveBeenCalledWith('Départ enregistré : séjour clôturé le 29/11/2026, chambre CH-101 « À nettoyer ».'));
  expect(await readRecord('sejours_passages', 'ex-module2-3')).toMatchObject({ statut: 'Clôturé', quantite: 1, montant_total: 18000, montant_verse: 28000 });
});
