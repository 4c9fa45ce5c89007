// @vitest-environment happy-dom
import { afterEach, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { fieldByKey, moduleByTable } from '../domain/catalogue';
import { runBack } from '../platform/backHandlers';
import { ConflictDialog } from './ConflictDialog';
import type { Conflict } from './conflicts';
import { markBackupDialogOpen } from './dialogState';

afterEach(cleanup);

const envelope = { op_uuid: 'o', cree_le: 'c', modifie_le: 'm', est_exemple: false, est_formation: false };
const conflict = (source: Conflict['source'], table = 'chambres_hotel'): Conflict => ({
  table,
  id: '0123456789abcdef-uuid',
  local: { id: '0123456789abcdef-uuid', ...envelope, version_enregistrement: 4, numero_chambre: 'CH-1', prix_unitaire: 20000, note: 'locale' },
  distant: { id: '0123456789abcdef-uuid', ...envelope, modifie_le: 'autre', version_enregistrement: 4, numero_chambre: 'CH-1', prix_unitaire: 25000, etage_zone: 'R+1' },
  source,
});

function deferred() {
  let resolve!: () => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<void>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

test('shows the first conflict: heading, module line, badge, rows with exactly the differing ones highlighted', () => {
  const { getByRole, getByTestId } = render(<ConflictDialog conflicts={[conflict('wifi'), conflict('paquet')]} onResolve={vi.fn()} onPostpone={vi.fn()} />);
  expect(getByRole('dialog', { name: 'Résolution de conflit de synchronisation' })).toBeTruthy();
  expect(getByTestId('titre-conflit').textContent).toBe('Conflit de synchronisation (2 restants)');
  expect(getByTestId('ligne-conflit').textContent).toBe(`Module : ${moduleByTable('chambres_hotel')!.nom} · Fiche 0123456789ab · Conflit Wi-Fi (HTTP 409)`);
  const head = [...getByTestId('table-conflit').querySelectorAll('thead th')].map((th) => th.textContent);
  expect(head).toEqual(['Champ', 'Ma version locale (v4)', 'Version distante / Maître (v4)']);
  const rows = [...getByTestId('table-conflit').querySelectorAll('tbody tr')].map((tr) => [tr.getAttribute('data-cle'), tr.getAttribute('data-differe'), ...[...tr.children].slice(1).map((c) => c.textContent)]);
  expect(rows).toEqual([
    ['numero_chambre', 'non', 'CH-1', 'CH-1'],
    ['prix_unitaire', 'oui', '20000', '25000'],
    ['note', 'oui', 'locale', '—'],
    ['etage_zone', 'oui', '—', 'R+1'],
  ]);
  expect(getByTestId('table-conflit').querySelectorAll('tr.xc-differe')).toHaveLength(3);
  // the first cell is the module's field label, the key only when the module has no such field
  const labels = [...getByTestId('table-conflit').querySelectorAll('tbody th')].map((th) => th.textContent);
  const def = moduleByTable('chambres_hotel')!;
  expect(labels).toEqual([fieldByKey(def, 'numero_chambre')!.libelle, fieldByKey(def, 'prix_unitaire')!.libelle, 'note', fieldByKey(def, 'etage_zone')!.libelle]);
});

test.each<[Conflict['source'], string, number, string]>([
  ['paquet', 'chambres_hotel', 1, 'Conflit de synchronisation (1 restant)'],
  ['wifi', 'table_inconnue', 1, 'Conflit de synchronisation (1 restant)'],
])('badge for source %s; table %s without a module shows its name', (source, table, n, heading) => {
  const { getByTestId } = render(<ConflictDialog conflicts={Array(n).fill(conflict(source, table))} onResolve={vi.fn()} onPostpone={vi.fn()} />);
  expect(getByTestId('titre-conflit').textContent).toBe(heading);
  const line = getByTestId('ligne-conflit').textContent!;
  expect(line.endsWith(source === 'wifi' ? 'Conflit Wi-Fi (HTTP 409)' : 'Conflit paquet local (.json)')).toBe(true);
  if (table === 'table_inconnue') expect(line.startsWith('Module : table_inconnue · ')).toBe(true);
});

test('nothing is shown without pending conflicts, and the back key is not taken', () => {
  const { container } = render(<ConflictDialog conflicts={[]} onResolve={vi.fn()} onPostpone={vi.fn()} />);
  expect(container.innerHTML).toBe('');
  expect(runBack()).toBe(false);
});

test('all three buttons are disabled while a resolution runs; a failure keeps the conflict and enables them again', async () => {
  const pending = deferred();
  const onResolve = vi.fn(() => pending.promise);
  const { getByTestId, findByRole } = render(<ConflictDialog conflicts={[conflict('paquet')]} onResolve={onResolve} onPostpone={vi.fn()} />);
  await act(() => void fireEvent.click(getByTestId('btn-garder-locale')));
  const buttons = ['btn-garder-locale', 'btn-prendre-distante', 'btn-reporter-conflit'].map((id) => getByTestId(id) as HTMLButtonElement);
  expect(buttons.map((b) => b.disabled)).toEqual([true, true, true]);
  await act(() => void fireEvent.click(getByTestId('btn-prendre-distante')));
  expect(onResolve).toHaveBeenCalledTimes(1);
  expect(onResolve).toHaveBeenCalledWith(expect.objectContaining({ id: '0123456789abcdef-uuid' }), 'local');
  await act(async () => pending.reject(new Error('Stockage indisponible')));
  expect((await findByRole('alert')).textContent).toBe('Stockage indisponible');
  expect(buttons.map((b) => b.disabled)).toEqual([false, false, false]);
});

test('"Reporter" and the back key drop the conflicts; with the backup dialog open the back key is left to it', () => {
  const onPostpone = vi.fn();
  const { getByTestId } = render(<ConflictDialog conflicts={[conflict('paquet')]} onResolve={vi.fn()} onPostpone={onPostpone} />);
  fireEvent.click(getByTestId('btn-reporter-conflit'));
  expect(onPostpone).toHaveBeenCalledTimes(1);
  const closeBackup = markBackupDialogOpen();
  expect(runBack()).toBe(false);
  expect(onPostpone).toHaveBeenCalledTimes(1);
  closeBackup();
  expect(runBack()).toBe(true);
  expect(onPostpone).toHaveBeenCalledTimes(2);
});

test('a record deleted on one side: that column says so, every row of the other copy differs', () => {
  const c = { ...conflict('wifi'), local: null };
  const { getByTestId } = render(<ConflictDialog conflicts={[c]} onResolve={vi.fn()} onPostpone={vi.fn()} />);
  const head = [...getByTestId('table-conflit').querySelectorAll('thead th')].map((th) => th.textContent);
  expect(head).toEqual(['Champ', 'Ma version locale (supprimée)', 'Version distante / Maître (v4)']);
  const cells = [...getByTestId('table-conflit').querySelectorAll('tbody tr')].map((tr) => [tr.getAttribute('data-differe'), tr.children[1].textContent]);
  expect(cells).toEqual([
    ['oui', '(supprimée)'],
    ['oui', '(supprimée)'],
    ['oui', '(supprimée)'],
  ]);
  expect(getByTestId('conflit-suppression').textContent).toContain('Fiche supprimée ici, modifiée là-bas.');
});
