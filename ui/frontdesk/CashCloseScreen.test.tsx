// @vitest-environment happy-dom
// The cash close screen on the example books, at 22:00 on 28/11/2026: float, counts per method,
// the movements left apart, the confirmation step, the closed day, a manager's reopening.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { defaultStructure } from '../domain/identity';
import { loadExamples } from '../store/examples';
import { readTable, upsertRecord } from '../store/records';
import { freshDatabase, rawJournal } from '../store/testing';
import { CashCloseScreen, type CashCloseProps } from './CashCloseScreen';
import { closedRefusal, MSG_CLOSED_DAY, MSG_CLOSED_MOVEMENT, readCloses } from './cashClose';
import { MSG_FUTURE_DAY } from './cashCloseActions';

const NOW = () => new Date(2026, 10, 28, 22, 0);

beforeEach(async () => {
  await freshDatabase();
  await loadExamples('gerant');
  // A Wave payment not yet confirmed by the operator's message: left apart.
  await upsertRecord('caisse_reception', { id: 'attente', reference_mvt: 'CAI-ATT', date_mvt: '28/11/2026', type_mouvement: 'Entrée', mode_paiement: 'Wave', montant_mvt: 5000, statut: 'En attente', designation: 'Wave à confirmer' }, 'gerant');
});
afterEach(cleanup);

function show(p: Partial<CashCloseProps> = {}) {
  const onDataChanged = vi.fn();
  render(<CashCloseScreen devise="FCFA" structure={defaultStructure()} canWrite identifiant="gerant" role="gestionnaire" version={1} now={NOW} onDataChanged={onDataChanged} {...p} />);
  return onDataChanged;
}
const text = (id: string) => screen.getByTestId(id).textContent;

describe('Clôture de caisse', () => {
  test('28/11/2026: float 10 000, cash counted 100 000 (−4 000), the Wave payment apart, checked then confirmed', async () => {
    const onDataChanged = show();
    await screen.findByTestId('caisse-par-mode');
    expect(text('cloture-fond-origine')).toBe('Aucune clôture précédente : fond à saisir.');
    fireEvent.input(screen.getByTestId('cloture-fond'), { target: { value: '10 000' } });
    await waitFor(() => expect(text('cloture-attendu')).toBe('Espèces attendues : 104 000 FCFA'));
    expect(within(screen.getByTestId('cloture-a-part')).getByText('CAI-ATT')).toBeTruthy();

    expect((screen.getByTestId('btn-verifier-cloture') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.input(screen.getByTestId('cloture-compte'), { target: { value: '100 000' } });
    expect(text('cloture-ecart')).toBe('Écart : -4 000 FCFA (manquant)');
    // Wallets without a movement start at 0; one counted over shows its difference.
    fireEvent.input(screen.getByTestId('cloture-compte-wave'), { target: { value: '5000' } });
    expect(text('cloture-ecart-wave')).toBe('5 000 FCFA (excédent)');
    fireEvent.input(screen.getByTestId('cloture-compte-wave'), { target: { value: '0' } });

    fireEvent.click(screen.getByTestId('btn-verifier-cloture'));
    const dialog = screen.getByTestId('dialogue-verification-cloture');
    const rows = (id: string) => [...within(dialog).getByTestId(id).querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent));
    expect(rows('verification-especes')).toEqual([
      ['Fond de caisse', '10 000 FCFA'],
      ['Entrées espèces', '118 000 FCFA'],
      ['Sorties espèces', '24 000 FCFA'],
      ['Espèces attendues', '104 000 FCFA'],
    ]);
    expect(rows('verification-comptages')[0]).toEqual(['Espèces', '104 000 FCFA', '100 000 FCFA', '-4 000 FCFA (manquant)']);
    expect(rows('verification-comptages')).toHaveLength(6);
    expect(within(dialog).getByTestId('verification-mouvements').textContent).toBe(
      '1 mouvement(s) validé(s) passeront « Clôturé ». 1 mouvement(s) en attente ou à vérifier (5 000 FCFA) restent hors totaux et gardent leur statut.',
    );
    expect(await readCloses()).toEqual([]);

    fireEvent.click(within(dialog).getByTestId('btn-confirmer-cloture'));
    await waitFor(() => expect(text('message-cloture')).toBe('Caisse du 28/11/2026 clôturée. Écart espèces : -4 000 FCFA.'));
    await screen.findByTestId('cloture-faite');
    expect(screen.queryByTestId('dialogue-verification-cloture')).toBeNull();
    expect(onDataChanged).toHaveBeenCalled();

    const caisse = await readTable('caisse_reception');
    expect(caisse.map((r) => [r.reference_mvt, r.statut]).sort()).toEqual([
      ['CAI-ATT', 'En attente'],
      ['CAI-NRV-401', 'Clôturé'],
      ['CHG-NRV-403', 'Clôturé'],
      ['EXT-NRV-402', 'Validé'],
    ]);
    const entries = (await rawJournal()).filter((e) => e.action === 'CLOTURE_CAISSE');
    expect(entries.map((e) => [e.cible, e.details])).toEqual([
      [
        'caisse_reception:28/11/2026',
        'fond=10000;entrees=118000;sorties=24000;net=94000;especes_attendues=104000;especes_comptees=100000;ecart=-4000;mouvements=2;en_attente=1;MTN Mobile Money=0/0;Airtel Money=0/0;Orange Money=0/0;Wave=0/0;Virement=0/0',
      ],
    ]);

    const closes = await readCloses();
    const newOn28 = { date_mvt: '28/11/2026', type_mouvement: 'Entrée' };
    expect(closedRefusal('caisse_reception', 'operateur', newOn28, undefined, closes)).toBe(MSG_CLOSED_DAY('28/11/2026'));
    expect(closedRefusal('caisse_reception', 'operateur', { date_mvt: '29/11/2026' }, undefined, closes)).toBeNull();
    expect(closedRefusal('caisse_reception', 'operateur', { date_mvt: '29/11/2026' }, caisse.find((r) => r.reference_mvt === 'CHG-NRV-403'), closes)).toBe(MSG_CLOSED_MOVEMENT);
    expect(closedRefusal('caisse_reception', 'gestionnaire', newOn28, undefined, closes)).toBeNull();

    // The A4 of the confirmed close adds up.
    fireEvent.click(screen.getByTestId('btn-apercu-cloture'));
    const sheet = await screen.findByTestId('apercu-feuille-a4');
    expect(within(sheet).getByTestId('apercu-ligne-totaux').textContent).toBe('TOTAL (2 mouvement(s))118 000 FCFA24 000 FCFA94 000 FCFA');
    expect(within(sheet).getAllByTestId('apercu-note').map((n) => n.textContent).slice(0, 4)).toEqual([
      'Espèces attendues : 104 000 FCFA',
      'Fond de caisse 10 000 FCFA + entrées espèces 118 000 FCFA − sorties espèces 24 000 FCFA',
      'Espèces comptées : 100 000 FCFA',
      'Écart espèces : -4 000 FCFA (manquant)',
    ]);
  });

  test.each<[string, string, boolean]>([
    ['a manager', 'gestionnaire', true],
    ['the owner', 'proprietaire', true],
    ['an operator', 'operateur', false],
  ])('a closed day: %s (%s) is offered the reopening: %s', async (_n, role, offered) => {
    show({ role });
    await screen.findByTestId('caisse-par-mode');
    fireEvent.input(screen.getByTestId('cloture-fond'), { target: { value: '0' } });
    fireEvent.input(screen.getByTestId('cloture-compte'), { target: { value: '94000' } });
    fireEvent.click(screen.getByTestId('btn-verifier-cloture'));
    fireEvent.click(screen.getByTestId('btn-confirmer-cloture'));
    await screen.findByTestId('cloture-faite');
    expect(screen.queryByTestId('btn-rouvrir-caisse') !== null).toBe(offered);
    if (!offered) return;

    fireEvent.click(screen.getByTestId('btn-rouvrir-caisse'));
    expect((screen.getByTestId('btn-confirmer-reouverture') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.input(screen.getByTestId('cloture-motif'), { target: { value: 'Charge saisie deux fois' } });
    fireEvent.click(screen.getByTestId('btn-confirmer-reouverture'));
    await waitFor(() => expect(text('message-cloture')).toBe('Caisse du 28/11/2026 rouverte.'));
    await screen.findByTestId('btn-verifier-cloture');
    expect(await readCloses()).toEqual([]);
    expect((await rawJournal()).at(-1)).toMatchObject({ action: 'REOUVERTURE_CAISSE', utilisateur: 'gerant' });
  });

  test('a future day shows why it cannot be closed and offers no count', async () => {
    show();
    await screen.findByTestId('caisse-par-mode');
    fireEvent.input(screen.getByTestId('cloture-jour'), { target: { value: '29/11/2026' } });
    expect(text('cloture-futur')).toBe(MSG_FUTURE_DAY);
    expect(screen.queryByTestId('cloture-compte')).toBeNull();
    expect(screen.queryByTestId('btn-verifier-cloture')).toBeNull();
  });
});
