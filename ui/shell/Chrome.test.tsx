// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';
import { cleanup, render } from '@testing-library/preact';
import { act } from 'preact/test-utils';
import { ModulesDrawer, type ChromeActions, type ChromeState } from './Chrome';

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
