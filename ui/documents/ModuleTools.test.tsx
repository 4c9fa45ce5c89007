// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { moduleById } from '../domain/catalogue';
import { defaultStructure } from '../domain/identity';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { ModuleTools } from './ModuleTools';
import { useModuleDocuments } from './useModuleDocuments';
import { CSV_READER_REFUSED } from './csvImport';
import { CSV_EMPTY } from './csv';
import { freshDatabase } from '../store/testing';
import { readTable } from '../store/records';
import { TABLE_PREFS_KEY } from './presentation';
import { OrientationSettings, ORIENTATIONS_RESET } from './OrientationSettings';
import { ORIENTATION_KEY } from './orientation';

const rooms = moduleById('module1') as ModuleDefinition;
const ROW = { id: 'r1', numero_chambre: 'CH-1' } as unknown as ModuleRecord;
let api: ReturnType<typeof useModuleDocuments> | null = null;

function Host(p: { canWrite: boolean; phone?: boolean }) {
  const [message, setMessage] = useState('');
  const docs = useModuleDocuments({
    def: rooms,
    structure: defaultStructure(),
    devise: 'FCFA',
    canWrite: p.canWrite,
    identifiant: 'gerant',
    training: false,
    message,
    setMessage,
    existingRows: () => [],
    afterImport: async () => undefined,
    shareSummary: () => undefined,
  });
  api = docs;
  return (
    <div>
      <p data-testid="message">{message}</p>
      <ModuleTools def={rooms} docs={docs} displayed={[ROW]} canWrite={p.canWrite} phone={!!p.phone} />
      {docs.overlay}
    </div>
  );
}

const csvFile = (text: string) => new File([text], 'import.csv', { type: 'text/csv' });
const message = () => screen.getByTestId('message').textContent;

beforeEach(async () => {
  localStorage.clear();
  await freshDatabase();
  api = null;
});
afterEach(cleanup);

describe('module tools', () => {
  test('a reader has no import button, and the refusal protects the action; export stays', async () => {
    render(<Host canWrite={false} />);
    expect(screen.queryByTestId('csv-import-module1')).toBeNull();
    expect(screen.getByTestId('csv-export-module1')).toBeTruthy();
    await api!.importCsv(csvFile('N° chambre\nCH-9'));
    await waitFor(() => expect(message()).toBe(CSV_READER_REFUSED));
    expect(screen.queryByTestId('apercu-import-csv')).toBeNull();
  });

  test('a writer imports through the chooser: preview, then confirm; a header alone is refused', async () => {
    render(<Host canWrite />);
    const chooser = screen.getByTestId('csv-fichier-module1') as HTMLInputElement;
    Object.defineProperty(chooser, 'files', { value: [csvFile('N° chambre;Tarif nuitée;Remarque\nCH-9;"25 000,00 FCFA";x')], configurable: true });
    fireEvent.change(chooser);
    await waitFor(() => expect(screen.getByTestId('import-csv-resume').textContent).toBe('1 ligne prête, 0 refusée.'));
    expect(screen.getByTestId('import-csv-ignorees').textContent).toBe('Colonnes ignorées : « Remarque ».');
    expect(await readTable('chambres_hotel')).toEqual([]);
    fireEvent.click(screen.getByTestId('import-csv-confirmer'));
    await waitFor(() => expect(message()).toBe('Import CSV terminé : 1 ligne lue, 1 écrite, 0 refusée.'));
    expect(screen.queryByTestId('apercu-import-csv')).toBeNull();
    expect(await readTable('chambres_hotel')).toMatchObject([{ numero_chambre: 'CH-9', prix_unitaire: 25000, est_exemple: false }]);
    await api!.importCsv(csvFile('N° chambre;Tarif nuitée\r\n'));
    await waitFor(() => expect(message()).toBe(CSV_EMPTY));
  });

  test('with a refused row only an explicit choice writes the others; a second file waits for the first', async () => {
    render(<Host canWrite />);
    await api!.importCsv(csvFile('N° chambre;Tarif nuitée\nCH-1;1 000\nCH-1;2 000\nCH-3;abc'));
    await waitFor(() => expect(screen.getByTestId('import-csv-resume').textContent).toBe(
      '1 ligne prête, 2 refusées : ligne 3 : Ce numéro de chambre existe déjà. (« CH-1 ») ; ligne 4 : « Tarif nuitée » : montant illisible (« abc »)',
    ));
    expect(screen.queryByTestId('import-csv-confirmer')).toBeNull();
    await api!.importCsv(csvFile('N° chambre\nCH-7'));
    expect(message()).toBe('Un import CSV est déjà en cours : attendez sa fin avant d’en lancer un autre.');
    fireEvent.click(screen.getByTestId('import-csv-partiel'));
    await waitFor(() => expect(message()).toMatch(/^Import CSV terminé : 3 lignes lues, 1 écrite, 2 refusées\. ligne 3 : /));
    expect((await readTable('chambres_hotel')).map((r) => r.numero_chambre)).toEqual(['CH-1']);
    await api!.importCsv(csvFile('N° chambre\nCH-7'));
    await waitFor(() => expect(screen.getByTestId('import-csv-resume').textContent).toBe('1 ligne prête, 0 refusée.'));
    fireEvent.click(screen.getByTestId('import-csv-annuler'));
    await waitFor(() => expect(screen.queryByTestId('apercu-import-csv')).toBeNull());
    expect((await readTable('chambres_hotel')).map((r) => r.numero_chambre)).toEqual(['CH-1']);
  });

  test('the alignment editor: first cell targeted, column scope merges into one stored override, count in the caption, reset', async () => {
    render(<Host canWrite />);
    fireEvent.click(screen.getByTestId('alignement-cellules-module1'));
    expect(screen.getByTestId('align-cible-label').textContent).toBe('Ligne 1 · N° chambre');
    fireEvent.click(screen.getByTestId('align-portee-colonne'));
    fireEvent.click(screen.getByTestId('align-h-left'));
    fireEvent.click(screen.getByTestId('align-pad-confort'));
    await waitFor(() => expect(screen.getByTestId('alignement-cellules-module1').textContent).toBe('Alignement (1)'));
    expect(JSON.parse(localStorage.getItem(TABLE_PREFS_KEY) ?? '{}').module1.colonnes).toEqual({ numero_chambre: { h: 'left', pad: 'confort' } });
    fireEvent.click(screen.getByTestId('align-reset'));
    await waitFor(() => expect(screen.getByTestId('alignement-cellules-module1').textContent).toBe('Alignement'));
    expect(JSON.parse(localStorage.getItem(TABLE_PREFS_KEY) ?? '{}').module1).toEqual({ densiteGlobale: 'normal', colonnes: {}, cellules: {} });
  });

  test('phone: the tools sit in the Outils drawer, which a tool closes', async () => {
    render(<Host canWrite phone />);
    expect(screen.queryByTestId('csv-export-module1')).toBeNull();
    fireEvent.click(screen.getByTestId('btn-outils-mobile'));
    expect(screen.getByTestId('btn-outils-mobile').textContent).toBe(' Outils ▴');
    fireEvent.click(screen.getByTestId('orientation-liste-portrait'));
    await waitFor(() => expect(screen.queryByTestId('tiroir-outils-mobile')).toBeNull());
    expect(JSON.parse(localStorage.getItem(ORIENTATION_KEY) ?? '{}')).toMatchObject({ liste: 'portrait', derniere: 'portrait' });
  });
});

describe('settings orientation rows', () => {
  test('each switch stores its type with its message; the reset restores the recommendations', async () => {
    let said = '';
    render(<OrientationSettings onMessage={(t) => (said = t)} />);
    expect(screen.getByTestId('param-orientation-vierge-landscape').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByTestId('param-orientation-vierge-portrait'));
    expect(said).toBe('Orientation des fiches vierges enregistrée : Portrait.');
    fireEvent.click(screen.getByTestId('param-orientation-fiche-landscape'));
    expect(said).toBe('Orientation des fiches individuelles enregistrée : Paysage.');
    expect(JSON.parse(localStorage.getItem(ORIENTATION_KEY) ?? '{}')).toMatchObject({ vierge: 'portrait', fiche: 'landscape', derniere: 'landscape' });
    expect(screen.getAllByText('(Recommandé : Paysage)')).toHaveLength(2);
    fireEvent.click(screen.getByTestId('btn-reset-orientation'));
    expect(said).toBe(ORIENTATIONS_RESET);
    expect(localStorage.getItem(ORIENTATION_KEY)).toBeNull();
    await waitFor(() => expect(screen.getByTestId('param-orientation-vierge-landscape').getAttribute('aria-checked')).toBe('true'));
  });
});
