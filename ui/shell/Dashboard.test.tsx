// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { permissionsFor } from '../access/roles';
import { Dashboard, type DashboardProps } from './Dashboard';
import { defaultStructure } from '../domain/identity';

afterEach(cleanup);

function props(p: Partial<DashboardProps> = {}): DashboardProps {
  return {
    structure: { ...defaultStructure(), nomOrganisme: 'Hôtel du Fleuve' },
    nomComplet: 'Awa Nzamba',
    role: 'proprietaire',
    phone: false,
    counts: { module1: 0, module2: 0, module3: 0, module4: 0, module5: 0 },
    collaborator: false,
    online: false,
    deviceId: 'NRV-0A1B2C3D',
    canWrite: true,
    onLoadExamples: vi.fn(async () => undefined),
    onOpenModule: vi.fn(),
    onOpenHelp: vi.fn(),
    ...p,
  };
}

const EXAMPLES = 'Charger des exemples (5 modules)';

test.each<[string, Partial<DashboardProps>, boolean]>([
  ['empty, principal, writer', {}, true],
  ['not counted yet (start-up still reading the tables)', { counts: {} }, false],
  ['records present', { counts: { module1: 0, module2: 1, module3: 0, module4: 0, module5: 0 } }, false],
  ['collaborator device', { collaborator: true }, false],
])('example button: %s', (_n, p, shown) => {
  const view = render(<Dashboard {...props(p)} />);
  expect(view.queryByText(EXAMPLES) !== null).toBe(shown);
});

// The shell hands the dashboard its account's write right; each role goes through that mapping.
test.each<[string, boolean]>([
  ['proprietaire', true],
  ['gestionnaire', true],
  ['operateur', true],
  ['lecteur', false],
  ['inconnu', false],
])('example button for the role %s: %s', (role, shown) => {
  const view = render(<Dashboard {...props({ role, canWrite: permissionsFor(role).canWrite })} />);
  expect(view.queryByText(EXAMPLES) !== null).toBe(shown);
});

test('title, facts line and cards on wider screens', () => {
  const view = render(<Dashboard {...props({ counts: { module1: 4, module3: 2 } })} />);
  expect(view.getByText('Tableau de bord — Hôtel du Fleuve')).toBeTruthy();
  expect(view.container.textContent).toContain('République du Congo · FCFA · Session : Awa Nzamba (Propriétaire)');
  expect(view.getByTestId('total-enregistrements').textContent).toBe('6');
  expect(view.getByText('ID court appareil')).toBeTruthy();
  expect(view.getByTestId('compte-module5').textContent).toBe('0');
});

test('phones show chips and short names; a collaborator sees its connection state', () => {
  const view = render(<Dashboard {...props({ phone: true, collaborator: true, online: true, role: 'operateur' })} />);
  const chips = [...view.container.querySelectorAll('.nv-chip')].map((c) => c.textContent);
  expect(chips).toEqual(['République du Congo · FCFA', 'Awa Nzamba (Opérateur)']);
  expect(view.getByText('Mode collaborateur')).toBeTruthy();
  expect(view.getByText('Wi-Fi synchronisé')).toBeTruthy();
  expect(view.getByTestId('acces-module1').textContent).toBe('Chambres0');
});

test('quick access and the guide open their screens', () => {
  const p = props();
  const view = render(<Dashboard {...p} />);
  fireEvent.click(view.getByTestId('acces-module4'));
  expect(p.onOpenModule).toHaveBeenCalledWith('module4');
  fireEvent.click(view.getByText('Guide interactif'));
  expect(p.onOpenHelp).toHaveBeenCalled();
});
