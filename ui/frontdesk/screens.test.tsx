// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { loadExamples } from '../store/examples';
import { freshDatabase } from '../store/testing';
import { prefilledValues } from '../workspace/openRequest';
import { dayFromClick, RoomBoard } from './RoomBoard';
import { PhoneBoard } from './PhoneBoard';
import { TodayPanel } from './TodayPanel';

const EXAMPLE_DAY = () => new Date(2026, 10, 29, 14, 15);

beforeEach(async () => {
  await freshDatabase();
  await loadExamples('gerant');
});
afterEach(cleanup);

function handlers() {
  return { onOpenRecord: vi.fn(), onNewRecord: vi.fn() };
}

describe("Aujourd'hui", () => {
  test('the example day: figures, lists and what a line opens', async () => {
    const h = handlers();
    render(<TodayPanel devise="FCFA" version={1} canWrite now={EXAMPLE_DAY} onOpenBoard={vi.fn()} {...h} />);
    const figure = (key: string) => screen.getByTestId(`aujourdhui-${key}`).querySelector('.fd-figure-value')?.textContent;
    await waitFor(() => expect(figure('departs')).toBe('1'));
    expect([figure('arrivees'), figure('enMaison'), figure('chambresLibres'), figure('caisse')]).toEqual(['0', '3', '2', '6 500 FCFA']);

    fireEvent.click(screen.getByTestId('aujourdhui-departs'));
    const list = screen.getByTestId('liste-aujourdhui');
    fireEvent.click(within(list).getByRole('button', { name: 'Ouvrir SEJ-NRV-102' }));
    expect(h.onOpenRecord).toHaveBeenCalledWith('module2', 'ex-module2-2');

    fireEvent.click(screen.getByTestId('aujourdhui-chambresLibres'));
    fireEvent.click(screen.getByRole('button', { name: 'Réserver CH-205' }));
    // One night at the room's rate as the expected amount.
    expect(h.onNewRecord).toHaveBeenCalledWith('module3', { numero_chambre: 'CH-205', date_arrivee: '29/11/2026', date_depart: '30/11/2026', montant_attendu: 35000 });
    // The room still to clean is told from the ready one, in the figure and in the list.
    expect(screen.getByTestId('aujourdhui-chambres-preparation').textContent).toBe('1 prête, 1 à nettoyer');
    expect(within(screen.getByTestId('liste-aujourdhui')).getByText('À nettoyer').className).toContain('fd-tag-a-nettoyer');

    fireEvent.click(screen.getByTestId('aujourdhui-caisse'));
    const rows = [...screen.getByTestId('caisse-par-mode').querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent));
    expect(rows).toEqual([
      ['MTN Mobile Money', '6 500 FCFA', '0 FCFA', '6 500 FCFA'],
      ['Total', '6 500 FCFA', '0 FCFA', '6 500 FCFA'],
    ]);
  });

  test('a reader may open lines but is offered no reservation', async () => {
    render(<TodayPanel devise="FCFA" version={1} canWrite={false} now={EXAMPLE_DAY} onOpenBoard={vi.fn()} {...handlers()} />);
    await waitFor(() => expect(screen.getByTestId('aujourdhui-chambresLibres').textContent).toContain('2'));
    fireEvent.click(screen.getByTestId('aujourdhui-chambresLibres'));
    expect(screen.getByRole('button', { name: 'Ouvrir CH-205' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Réserver CH-205' })).toBeNull();
  });
});

describe('Planning des chambres', () => {
  test.each<[number, number | null]>([
    [100, 0],
    [199.9, 0],
    [200, 1],
    [1499, 13],
    [1500, null],
    [99, null],
  ])('a click at x=%s lands on day %s of the window', (x, col) => {
    expect(dayFromClick(1000, 14, x, { left: 100, width: 1400 })).toBe(col === null ? null : 1000 + col);
    expect(dayFromClick(1000, 14, x, { left: 100, width: 0 })).toBeNull();
  });

  test('today is marked; a bar opens its record; an empty cell proposes a reservation for that room and day', async () => {
    const h = handlers();
    render(<RoomBoard version={1} canWrite now={EXAMPLE_DAY} {...h} />);
    await screen.findByTestId('planning-ligne-CH-201');
    expect(screen.getByTestId('planning-periode').textContent).toBe('du 23/11/2026 au 06/12/2026');
    expect(screen.getByTestId('planning-jour-aujourdhui').textContent).toContain('29/11');

    fireEvent.click(screen.getByTestId('planning-barre-RES-NRV-201'));
    expect(h.onOpenRecord).toHaveBeenCalledWith('module3', 'ex-module3-1');

    const track = screen.getByTestId('planning-ligne-CH-205').querySelector<HTMLElement>('.fd-track')!;
    track.getBoundingClientRect = () => ({ left: 100, width: 1400 }) as DOMRect;
    fireEvent.click(track, { clientX: 100 + 7.5 * 100 });
    expect(h.onNewRecord).toHaveBeenCalledWith('module3', { numero_chambre: 'CH-205', date_arrivee: '30/11/2026', date_depart: '01/12/2026', montant_attendu: 35000 });
    // The room still to clean is marked on its line, the others not.
    expect(screen.getByTestId('planning-ligne-CH-205').className).toContain('fd-dirty');
    expect(screen.getByTestId('planning-ligne-CH-201').className).not.toContain('fd-dirty');

    fireEvent.click(screen.getByTestId('planning-suivant'));
    expect(screen.getByTestId('planning-periode').textContent).toBe('du 30/11/2026 au 13/12/2026');
    expect(screen.queryByTestId('planning-barre-SEJ-NRV-102')).toBeNull();
    expect(screen.getByTestId('planning-barre-RES-NRV-202')).toBeTruthy();
  });
});

test('a pre-filled new stay: the room copies its rate, the values given win, computed fields follow', () => {
  const sejours = MODULES.find((m) => m.table === 'sejours_passages')!;
  const rooms = MODULES.find((m) => m.table === 'chambres_hotel')!.exemples.map((e, i) => ({ ...e, id: `c${i}` })) as never[];
  const v = prefilledValues(sejours, { numero_chambre: 'CH-205', quantite: 2, date_arrivee: '05/12/2026' }, { chambres_hotel: rooms });
  expect([v.prix_unitaire, v.quantite, v.montant_total, v.date_arrivee]).toEqual([35000, 2, 70000, '05/12/2026']);
  const w = prefilledValues(sejours, { numero_chambre: 'CH-205', prix_unitaire: 30000, quantite: 1 }, { chambres_hotel: rooms });
  expect(w.montant_total).toBe(30000);
});

describe('the board at phone width', () => {
  const rows = [{ key: 'ch-101', label: 'CH-101', statut: 'Libre & prête' }];
  test.each<[string, [number, number], [number, number], number]>([
    ['swipe left: next day', [300, 100], [120, 110], 1001],
    ['swipe right: previous day', [100, 100], [290, 90], 999],
    ['too short', [200, 100], [160, 100], 1000],
    ['mostly vertical (a scroll)', [200, 100], [120, 300], 1000],
  ])('%s', (_n, start, end, expected) => {
    const onDay = vi.fn();
    render(<PhoneBoard rows={rows} index={new Map()} day={1000} today={1000} canWrite onDay={onDay} onOpenBar={vi.fn()} onOpenCell={vi.fn()} />);
    const board = screen.getByTestId('planning-telephone');
    fireEvent.touchStart(board, { touches: [{ clientX: start[0], clientY: start[1] }] });
    fireEvent.touchEnd(board, { changedTouches: [{ clientX: end[0], clientY: end[1] }] });
    if (expected === 1000) expect(onDay).not.toHaveBeenCalled();
    else expect(onDay).toHaveBeenCalledWith(expected);
  });
});
