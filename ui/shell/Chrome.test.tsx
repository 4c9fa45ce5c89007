// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';
import { cleanup, render } from '@testing-library/preact';
import { act } from 'preact/test-utils';
import { MODULES } from '../domain/catalogue';
import { ModulesDrawer, PlusDrawer, Sidebar, type ChromeActions, type ChromeState } from './Chrome';

afterEach(cleanup);

const state: ChromeState = {
  screen: 'accueil',
  moduleId: '',
  theme: 'clair',
  collaborator: false,
  identifiant: 'awa',
  rights: { parametres: true, equipe: true, journal: true },
};
const actions: ChromeActions = { openModule: vi.fn(), goTo: vi.fn(), goBack: vi.fn(), toggleTheme: vi.fn(), lock: vi.fn() };

function Page(props: { open: boolean; generation: number; shell?: number }) {
  return (
    <div key={props.shell ?? 0}>
      <button key={props.generation} type="button" data-ouvre="tiroir-modules" data-generation={props.generation}>
        Modules
      </button>
      {props.open && <ModulesDrawer state={state} actions={actions} onClose={() => undefined} />}
    </div>
  );
}

const menuButton = () => document.querySelector<HTMLElement>('[data-ouvre="tiroir-modules"]')!;

test.each([
  ['the bar stays as it was', 1, 0],
  ['the bar is drawn again while the drawer is open (the opener is gone)', 2, 0],
  ['the whole shell is drawn again, drawer included (it opens with nothing focused)', 2, 1],
])('closing the drawer gives the focus back to its menu button: %s', async (_name, generation, shell) => {
  const view = render(<Page open={false} generation={1} />);
  menuButton().focus();
  await act(async () => view.rerender(<Page open generation={1} />));
  expect(document.querySelector('[data-testid="tiroir-modules"]')!.contains(document.activeElement)).toBe(true);
  await act(async () => view.rerender(<Page open generation={generation} shell={shell} />));
  await act(async () => view.rerender(<Page open={false} generation={generation} shell={shell} />));
  expect(document.activeElement).toBe(menuButton());
  expect(menuButton().dataset.generation).toBe(String(generation));
});

const labels = (testId: string) =>
  Array.from(document.querySelectorAll(`[data-testid="${testId}"] button`)).map((b) => b.textContent?.trim());
const NO_RIGHTS = { parametres: false, equipe: false, journal: false };

test.each([
  [
    'full rights',
    state.rights,
    ['Accueil', 'Planning des chambres', 'Clôture de caisse', 'Chiffres de la période', 'Équipe', 'Audit', 'Formation', 'Aide', 'À propos'],
    ['Tableau de bord', 'Planning des chambres', 'Clôture de caisse', 'Chiffres de la période', 'Paramètres', 'Équipe & Wi-Fi', 'Journal SHA-256', 'Formation', 'Aide interactive', 'À propos'],
    ['Tableau de bord', 'Planning des chambres', 'Clôture de caisse', 'Chiffres de la période', 'Paramètres', 'Équipe & Wi-Fi', 'Audit SHA-256', 'Formation', 'Aide', 'À propos'],
  ],
  [
    'no guarded screen',
    NO_RIGHTS,
    ['Accueil', 'Planning des chambres', 'Clôture de caisse', 'Chiffres de la période', 'Formation', 'Aide', 'À propos'],
    ['Tableau de bord', 'Planning des chambres', 'Clôture de caisse', 'Chiffres de la période', 'Formation', 'Aide interactive', 'À propos'],
    ['Tableau de bord', 'Planning des chambres', 'Clôture de caisse', 'Chiffres de la période', 'Formation', 'Aide', 'À propos'],
  ],
] as const)('the menus list the screens in their order and with their labels: %s', (_name, rights, side, drawer, plus) => {
  const s: ChromeState = { ...state, rights };
  const modules = MODULES.map((m) => m.nom);
  render(<Sidebar state={s} actions={actions} collapsed={false} />);
  // Each sidebar button holds its full and its short label; the full one comes first.
  const sideFull = Array.from(document.querySelectorAll('[data-testid="barre-laterale"] .nv-full')).map((e) => e.textContent);
  expect(sideFull).toEqual([side[0], ...modules, ...side.slice(1)]);
  cleanup();
  render(<ModulesDrawer state={s} actions={actions} onClose={() => undefined} />);
  expect(labels('tiroir-modules').slice(0, -2)).toEqual([...drawer.slice(0, 4), ...modules, ...drawer.slice(4)]);
  cleanup();
  render(<PlusDrawer state={s} actions={actions} onClose={() => undefined} />);
  expect(labels('tiroir-plus').slice(0, -2)).toEqual([...modules.slice(3, 5), ...plus]);
});
