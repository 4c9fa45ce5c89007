// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterAll, afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { loadExamples } from '../store/examples';
import { readRecord } from '../store/records';
import { saveRecord } from '../store/source';
import { freshDatabase, rawJournal } from '../store/testing';
import { forgetHotelDaySettings } from './hotelToday';
import { MODULES } from '../domain/catalogue';
import { GuestFlowActions } from './GuestFlow';
import { TodayPanel } from './TodayPanel';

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
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const figure = (key: string) => screen.getByTestId(`aujourdhui-${key}`).querySelector('.fd-figure-value')?.textContent;

function panel(clock: () => Date, more: Partial<Parameters<typeof TodayPanel>[0]> = {}) {
  const h = { onOpenRecord: vi.fn(), onNewRecord: vi.fn(), onTransform: vi.fn(), onOpenBoard: vi.fn() };
  render(<TodayPanel devise="FCFA" version={1} canWrite identifiant="gerant" now={clock} {...h} {...more} />);
  return h;
}

describe("Aujourd'hui follows the hotel date", () => {
  test('at 05:59 on the 30th it is still the 29th; at 06:01 the passage of the 29th is a late departure — with the panel left open', async () => {
    vi.useFakeTimers({ toFake: ['setInterval'] });
    let now = new Date(2026, 10, 30, 5, 59);
    panel(() => now);
    await waitFor(() => expect(figure('departs')).toBe('1'));
    expect(screen.getByTestId('aujourdhui-date').textContent).toBe('dimanche 29 novembre 2026');
    expect(screen.queryByTestId('aujourdhui-a-traiter')).toBeNull();

    now = new Date(2026, 10, 30, 6, 1);
    vi.advanceTimersByTime(30_000);
    await waitFor(() => expect(screen.getByTestId('aujourdhui-date').textContent).toBe('lundi 30 novembre 2026'));
    expect([figure('departs'), figure('enMaison'), figure('chambresLibres')]).toEqual(['3', '3', '3']);
    const late = screen.getByTestId('a-traiter-SEJ-NRV-102');
    expect(late.textContent).toContain('Départ en retard');
    expect(within(late).getByRole('button', { name: 'Départ SEJ-NRV-102' })).toBeTruthy();
  });
});

describe('a guest who did not come', () => {
  const secondDec = () => new Date(2026, 11, 2, 10, 0);

  test('"Non présenté ?" with its two actions; "Non présentée" shows the deposit kept and releases the room', async () => {
    panel(secondDec);
    const line = await screen.findByTestId('a-traiter-RES-NRV-201');
    expect(line.textContent).toContain('Non présenté ?');
    fireEvent.click(within(line).getByRole('button', { name: 'Non présentée RES-NRV-201' }));
    const dialog = screen.getByTestId('dialogue-non-presentee');
    expect(within(dialog).getByTestId('arrhes-conservees').textContent).toBe('Arrhes conservées : 25 000 FCFA — la chambre CH-201 est libérée.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Marquer « Non présentée »' }));
    await waitFor(() => expect(screen.queryByTestId('a-traiter-RES-NRV-201')).toBeNull());
    expect(screen.getByTestId('message-aujourdhui').textContent).toContain('Réservation RES-NRV-201 « Non présentée » : arrhes conservées 25 000 FCFA, chambre CH-201 libérée.');
    expect((await readRecord('reservations_hotel', 'ex-module3-1'))?.statut).toBe('Non présentée');
    expect((await rawJournal()).at(-1)).toMatchObject({ action: 'NON_PRESENTEE', cible: 'reservations_hotel:ex-module3-1' });
  });

  test('"Transformer en séjour" asks, then takes today\'s hotel date as arrival, the planned departure kept', async () => {
    const h = panel(secondDec);
    const line = await screen.findByTestId('a-traiter-RES-NRV-201');
    fireEvent.click(within(line).getByRole('button', { name: 'Transformer en séjour RES-NRV-201' }));
    const dialog = screen.getByTestId('dialogue-date-arrivee');
    expect(within(dialog).getByTestId('arrivee-aujourdhui').textContent).toBe("Arrivée aujourd'hui : du 02/12/2026 au 04/12/2026, 2 nuits, 50 000 FCFA");
    expect(within(dialog).getByTestId('arrivee-prevue').textContent).toBe('Dates prévues : du 01/12/2026 au 04/12/2026, 3 nuits, 75 000 FCFA');
    fireEvent.click(within(dialog).getByTestId('btn-arrivee-aujourdhui'));
    expect(h.onTransform).toHaveBeenCalledWith(expect.objectContaining({ date_arrivee: '02/12/2026', date_depart: '04/12/2026', quantite: 2, prix_unitaire: 25000 }), 'ex-module3-1');
  });
});

describe('Clôture de la journée', () => {
  test('offered to managers only; lists what is open, then moves the hotel date on and journals it', async () => {
    const clock = () => new Date(2026, 10, 29, 22, 0);
    panel(clock, { canCloseDay: false });
    await waitFor(() => expect(figure('departs')).toBe('1'));
    expect(screen.queryByTestId('ouvrir-cloture-journee')).toBeNull();
    cleanup();

    panel(clock, { canCloseDay: true });
    await waitFor(() => expect(figure('departs')).toBe('1'));
    fireEvent.click(screen.getByTestId('ouvrir-cloture-journee'));
    const close = await screen.findByTestId('cloture-journee');
    // The passage of the day still open, CH-101 and CH-201 not "Occupée" with their guests in, the cash not closed.
    await waitFor(() =>
      expect(within(close).getAllByRole('row').map((r) => r.getAttribute('data-testid'))).toEqual([
        'cloture-point-passage',
        'cloture-point-chambre',
        'cloture-point-chambre',
        'cloture-point-caisse',
      ]),
    );
    fireEvent.click(within(close).getByTestId('btn-passer-jour-suivant'));
    await waitFor(() => expect(screen.getByTestId('aujourdhui-date').textContent).toBe('lundi 30 novembre 2026'));
    await waitFor(() => expect(screen.getByTestId('message-aujourdhui').textContent).toContain('Journée du 29/11/2026 clôturée : la date hôtel passe au 30/11/2026.'));
    expect((await rawJournal()).at(-1)).toMatchObject({ action: 'CLOTURE_JOURNEE', cible: 'journee:29/11/2026', details: 'jour_suivant=30/11/2026;restants=4' });
  });
});

describe('"Départ" before the planned day', () => {
  test('shows what changes, then records the real departure day, nights and total', async () => {
    const onMessage = vi.fn();
    const stay = (await readRecord('sejours_passages', 'ex-module2-3'))!; // CH-101, 28/11 → 30/11, 2 × 18 000, 25 000 paid
    const def = MODULES.find((m) => m.id === 'module2')!;
    render(
      <GuestFlowActions def={def} record={stay} canWrite identifiant="gerant" training={false} devise="FCFA" now={() => new Date(2026, 10, 29, 9, 0)} onMessage={onMessage} onChanged={vi.fn()} onTransform={vi.fn()} />,
    );
    fireEvent.click(await screen.findByTestId('btn-depart-sejour'));
    const dialog = await screen.findByTestId('dialogue-depart-anticipe');
    const rows = [...within(dialog).getByTestId('depart-changement').querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent));
    expect(rows).toEqual([
      ['Date sortie', '30/11/2026', '29/11/2026'],
      ['Nuits / Tranches', '2', '1'],
      ['Total séjour', '36 000 FCFA', '18 000 FCFA'],
      ['Solde dû', '11 000 FCFA', '0 FCFA'],
    ]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Confirmer le départ' }));
    await waitFor(() => expect(onMessage).toHaveBeenCalledWith('Départ enregistré : séjour clôturé le 29/11/2026, chambre CH-101 « À nettoyer ».'));
    const after = (await readRecord('sejours_passages', 'ex-module2-3'))!;
    expect([after.statut, after.date_depart, after.quantite, after.montant_total, after.reste_a_payer]).toEqual(['Clôturé', '29/11/2026', 1, 18000, 0]);
  });
});

describe('"À traiter" of a hotel that never closed its old stays', () => {
  test('draws its first lines and says how many more, each press drawing more', async () => {
    for (let i = 0; i < 74; i++) {
      await saveRecord(
        'sejours_passages',
        { id: `vieux-${i}`, numero_fiche: `SEJ-OLD-${i}`, numero_chambre: 'CH-102', client_nom: `Client ${i}`, formule: 'Nuitée complète', date_arrivee: '01/11/2026', date_depart: '02/11/2026', statut: 'En cours' },
        { user: 'gerant' },
      );
    }
    panel(() => new Date(2026, 10, 30, 10, 0));
    const todo = await screen.findByTestId('aujourdhui-a-traiter');
    const lines = () => todo.querySelectorAll('tbody tr').length;
    await waitFor(() => expect(lines()).toBe(20));
    // 74 old stays and the example passage of the 29th, late too.
    expect(within(todo).getByTestId('a-traiter-reste').textContent).toBe('… et 55 autres à traiter');
    fireEvent.click(within(todo).getByTestId('a-traiter-plus'));
    await waitFor(() => expect(lines()).toBe(70));
    expect(within(todo).getByTestId('a-traiter-plus').textContent).toBe('Afficher 5 de plus');
    fireEvent.click(within(todo).getByTestId('a-traiter-plus'));
    await waitFor(() => expect(lines()).toBe(75));
    expect(within(todo).queryByTestId('a-traiter-reste')).toBeNull();
  });
});
