// The four tables the front desk reads, through the store's own reading functions.
import { useEffect, useState } from 'preact/hooks';
import { tableRows } from '../store/tableCache';
import { CAISSE, CHAMBRES, RESERVATIONS, SEJOURS } from './occupancy';
import type { FrontDeskTables } from './today';

export type TablesState = { tables: FrontDeskTables; error: '' } | { tables: null; error: string };

export async function readFrontDeskTables(): Promise<FrontDeskTables> {
  const [chambres, sejours, reservations, caisse] = await Promise.all([
    tableRows(CHAMBRES, false),
    tableRows(SEJOURS, false),
    tableRows(RESERVATIONS, false),
    tableRows(CAISSE, false),
  ]);
  return { chambres, sejours, reservations, caisse };
}

/**
 * Read again whenever one of `versions` changes (the shell's record counts change after every
 * save and load). They are compared one by one: an array built at each render would read on
 * every render, and a read that answers from memory would then never let the page rest.
 */
export function useFrontDeskTables(...versions: unknown[]): TablesState {
  const [state, setState] = useState<TablesState>({ tables: null, error: '' });
  useEffect(() => {
    let live = true;
    readFrontDeskTables().then(
      (tables) => live && setState({ tables, error: '' }),
      (e: unknown) => live && setState({ tables: null, error: e instanceof Error ? e.message : 'Lecture des données impossible.' }),
    );
    return () => {
      live = false;
    };
  }, versions);
  return state;
}
