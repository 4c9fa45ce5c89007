// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { upsertRecord } from '../../store/records';
import { freshDatabase } from '../../store/testing';
import { GuestSuggestions } from './GuestSuggestions';

beforeEach(async () => {
  await freshDatabase();
  await upsertRecord('sejours_passages', { id: 'a', numero_fiche: 'SEJ-1', client_nom: 'M. Okemba', piece_identite: 'PASS-77', telephone: '+242 05 999 00 11', date_arrivee: '01/06/2026', date_depart: '03/06/2026', numero_chambre: 'CH-102', montant_total: 24000, observations: 'Client à signaler : chèque refusé' }, 'gerant');
  await upsertRecord('sejours_passages', { id: 'b', numero_fiche: 'SEJ-2', client_nom: 'M. Okemba', piece_identite: 'PASS-77', telephone: '059990011', date_arrivee: '10/09/2026', date_depart: '11/09/2026', numero_chambre: 'CH-205', montant_total: 35000 }, 'gerant');
});
afterEach(cleanup);

test('a phone typed offers the guest; "Reprendre" fills the form and warns of a flagged guest; the sheet adds up', async () => {
  const apply = vi.fn();
  render(<GuestSuggestions table="sejours_passages" values={{ telephone: '05 999' }} training={false} devise="FCFA" apply={apply} />);
  const guest = await screen.findByTestId('client-connu');
  // Most recent stay first.
  expect([...guest.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['10/09/2026 → 11/09/2026, chambre CH-205', '01/06/2026 → 03/06/2026, chambre CH-102']);
  fireEvent.click(screen.getByTestId('btn-reprendre-client'));
  expect(apply).toHaveBeenCalledWith({ client_nom: 'M. Okemba', piece_identite: 'PASS-77', telephone: '059990011' });
  await waitFor(() => expect(screen.getByTestId('client-signale').textContent).toContain('Client à signaler : M. Okemba'));
  fireEvent.click(screen.getByTestId('btn-fiche-client'));
  expect(screen.getByTestId('fiche-client-total').textContent).toBe('59 000 FCFA');
});

test('nothing is offered before 3 digits, nor for an unknown number', async () => {
  const { rerender } = render(<GuestSuggestions table="reservations_hotel" values={{ telephone: '05' }} training={false} devise="FCFA" apply={vi.fn()} />);
  await new Promise((r) => setTimeout(r, 50));
  expect(screen.queryByTestId('clients-connus')).toBeNull();
  rerender(<GuestSuggestions table="reservations_hotel" values={{ telephone: '06 777' }} training={false} devise="FCFA" apply={vi.fn()} />);
  await new Promise((r) => setTimeout(r, 50));
  expect(screen.queryByTestId('clients-connus')).toBeNull();
});
