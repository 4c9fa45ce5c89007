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
import { TABLE_PREFS_KEY } from './presentation';
import { OrientationSettings, ORIENTATIONS_RESET } from './OrientationSettings';
import { ORIENTATION_KEY } from './orientation';

const rooms = moduleById('module1') as ModuleDefinition;
const ROW = { id: 'r1', numero_chambre: 'CH-1' } as unknown as ModuleRecord;
let written: Record<string, unknown>[] = [];
let api: ReturnType<typeof useModuleDocuments> | null = null;

function Host(p: { canWrite: boolean; phone?: boolean }) {
  const [message, setMessage] = useState('');
  const docs = useModuleDocuments({
    def: rooms,
    structure: defaultStructure(),
    devise: 'FCFA',
    canWrite: p.canWrite,
    identifiant: 'gerant',
    formation: false,
    message,
    setMessage,
    writeRecord: async (r) => (written.push(r), true),
    existingRows: () => [],
    afterImport: async () => undefined,
    shareSummary: () => undefined,
  });
  api = docs;
  return (
    <div>
      <p data-testid="message">{message}</p>
      <ModuleTools def={rooms} docs={docs} displayed={[ROW]} canWrite={p.canWrite} phone={!!p.phone} />
    </div>
  );
}

const csvFile = (text: string) => new File([text], 'import.csv', { type: 'text/csv' });
const message = () => screen.getByTestId('message').textContent;

beforeEach(() => {
  localStorage.clear();
  written = [];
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
    expect(written).toEqual([]);
  });

  test('a writer imports through the chooser; a header alone is refused', async () => {
    render(<Host canWrite />);
    const chooser = screen.getByTestId('csv-fichier-module1') as HTMLInputElement;
    Object.defineProperty(chooser, 'files', { value: [csvFile('N° chambre;Tarif nuitée\nCH-9;"25 000"')], configurable: true });
    fireEvent.change(chooser);
    await waitFor(() => expect(message()).toBe('1 ligne(s) importée(s) depuis le fichier CSV.'));
    expect(written[0]).toMatchObject({ numero_chambre: 'CH-9', prix_unitaire: 25000, est_exemple: false });
    await api!.importCsv(csvFile('N° chambre;Tarif nuitée\r\n'));
    await waitFor(() => expect(message()).toBe(CSV_EMPTY));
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
