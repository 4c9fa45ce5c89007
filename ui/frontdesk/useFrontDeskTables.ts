// The four tables the front desk reads, through the store's own reading functions.
import { useEffect, useState } from 'preact/hooks';
import { readTable } from '../store/records';
import { CAISSE, CHAMBRES, RESERVATIONS, SEJOURS } from './occupancy';
import type { FrontDeskTables } from './today';

export type TablesState = { tables: FrontDeskTables; error: '' } | { tables: null; error: string };

export async function readFrontDeskTables(): Promise<FrontDeskTables> {
  const [chambres, sejours, reservations, caisse] = await Promise.all([
    readTable(CHAMBRES, false),
    readTable(SEJOURS, false),
    readTable(RESERVATIONS, false),
    readTable(CAISSE, false),
  ]);
  return { chambres, sejours, reservations, caisse };
}

/** Read once per `version` (the shell's record counts change after every save and load). */
export function useFrontDeskTables(version: unknown): TablesState {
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
  }, [version]);
  return state;
}
