// The tables the front desk reads, through the store's record source (the hotel's tables on a
// phone too), read again whenever one of them changes.
import { useEffect, useState } from 'preact/hooks';
import type { ModuleRecord } from '../domain/types';
import { onRecordChange, readRows } from '../store/source';
import { CAISSE, CHAMBRES, RESERVATIONS, SEJOURS } from './occupancy';
import type { FrontDeskTables } from './today';

export type TablesState = { tables: FrontDeskTables; error: '' } | { tables: null; error: string };

export async function readFrontDeskTables(): Promise<FrontDeskTables> {
  const [chambres, sejours, reservations, caisse] = await Promise.all([
    readRows(CHAMBRES, false),
    readRows(SEJOURS, false),
    readRows(RESERVATIONS, false),
    readRows(CAISSE, false),
  ]);
  return { chambres: [...chambres], sejours: [...sejours], reservations: [...reservations], caisse: [...caisse] };
}

export type LoadState<T> = { tables: T; error: '' } | { tables: null; error: string };

/**
 * `read()` now, again after every committed change of one of `tables` (from this device, a
 * phone, an import), and whenever one of `versions` changes. Changes arriving while a read runs
 * start one more read after it, never a pile of them.
 */
export function useTablesRead<T>(tables: readonly string[], read: () => Promise<T>, ...versions: unknown[]): LoadState<T> {
  const [state, setState] = useState<LoadState<T>>({ tables: null, error: '' });
  useEffect(() => {
    let live = true;
    let running = false;
    let again = false;
    const run = () => {
      if (running) {
        again = true;
        return;
      }
      running = true;
      read()
        .then(
          (t) => live && setState({ tables: t, error: '' }),
          (e: unknown) => live && setState({ tables: null, error: e instanceof Error ? e.message : 'Lecture des données impossible.' }),
        )
        .finally(() => {
          running = false;
          if (again && live) {
            again = false;
            run();
          }
        });
    };
    run();
    const stop = onRecordChange((c) => {
      if (tables.includes(c.table)) run();
    });
    return () => {
      live = false;
      stop();
    };
  }, versions);
  return state;
}

const FRONT_DESK_TABLES = [CHAMBRES, SEJOURS, RESERVATIONS, CAISSE];

export function useFrontDeskTables(...versions: unknown[]): TablesState {
  return useTablesRead(FRONT_DESK_TABLES, readFrontDeskTables, ...versions);
}

export type { ModuleRecord };
