// Many new records of one module table at once (a CSV import), in ONE read-write transaction
// with their journal entries: the checks a save makes against the table (a room number already
// used, a movement on a closed cash day) are made in that transaction, so either every row is
// written or, by default, none is. A dry run makes the same checks without writing (the preview
// before confirming). One import at a time on this device, across its tabs too.
import { comparisonKey } from '../domain/checks';
import { moduleByTable } from '../domain/catalogue';
import { inMode } from '../domain/records';
import { ENVELOPE_KEYS, type ModuleRecord } from '../domain/types';
import { randomUuid } from '../platform/crypto';
import { TABLE_JOURNAL, TABLE_META, moduleTable, withTx, type Tx } from './db';
import { addJournalEntryTx, readChainHeadTx, type ChainHead } from './journal';
import { recordWrites } from './tableCache';
import { closesKey, closesOf } from './cashCloses';
import { isRemoteSource } from './source';

/** One row to create: its line in the file (for the messages) and the record's values. */
export interface ImportRow {
  ligne: number;
  values: Readonly<Record<string, unknown>>;
}

export interface ImportRowRefusal {
  ligne: number;
  raison: string;
}

export interface ImportRowsOptions {
  /** The journal's user (`identifiant`). */
  user: string;
  /** Training rows: no journal, checked against training rows and the training closes. */
  training?: boolean;
  /** Write the rows that pass and leave the refused ones out (otherwise a refusal writes nothing). */
  partiel?: boolean;
  /** Check only: nothing is written. */
  essai?: boolean;
}

export type ImportRowsResult =
  /** Written (with `partiel`, the refused rows were left out). */
  | { status: 'ecrit'; written: ModuleRecord[]; refused: ImportRowRefusal[] }
  /** A dry run: what a write would refuse. */
  | { status: 'essai'; refused: ImportRowRefusal[] }
  /** At least one row refused: nothing written. */
  | { status: 'refuse'; refused: ImportRowRefusal[] }
  /** Not started: another import is running, or the table lives on the server. */
  | { status: 'indisponible'; message: string };

export const MSG_IMPORT_BUSY = 'Un import CSV est déjà en cours : attendez sa fin avant d’en lancer un autre.';
export const MSG_IMPORT_ON_PRINCIPAL = "L'import CSV se fait sur l'ordinateur principal : les lignes y sont écrites d'un seul bloc.";
export const closedDayRefusal = (jour: string): string => `La caisse du ${jour} est clôturée : rouvrez la journée avant d'y importer un mouvement.`;

// The cash desk's movements are held against its closed days (kept in meta, one list per mode).
const CASH_TABLE = 'caisse_reception';
const CASH_DATE = 'date_mvt';
const SLICE = 200;
const LOCK = 'orvela-import-csv';

let running = false;

function observed<T>(p: Promise<T>): Promise<T> {
  p.catch(() => undefined);
  return p;
}

/** "JJ/MM/AAAA" of a stored day, whether kept that way or as "AAAA-MM-JJ". */
function dayText(v: unknown): string {
  const t = String(v ?? '').trim();
  const iso = /^(\d{4})-(\d{2})-(\d{2})/.exec(t);
  return iso ? `${iso[3]}/${iso[2]}/${iso[1]}` : t;
}

/** The record's own values: an envelope member in a row would be the file's, never ours. */
function fieldValues(values: Readonly<Record<string, unknown>>): Record<string, unknown> {
  const out: Record<string, unknown> = { ...values };
  for (const k of ENVELOPE_KEYS) delete out[k];
  return out;
}

/** Each row's refusal against the table as it is in `tx` and against the rows before it. */
async function checkRows(tx: Tx<IDBTransactionMode>, table: string, rows: readonly ImportRow[], training: boolean): Promise<ImportRowRefusal[]> {
  const def = moduleByTable(table);
  const unique = def?.champs.filter((f) => f.unique) ?? [];
  const store = tx.objectStore(moduleTable(table));
  const [stored, closesRow] = await Promise.all([
    unique.length > 0 ? store.getAll() : [],
    table === CASH_TABLE ? tx.objectStore(TABLE_META).get(closesKey(training)) : undefined,
  ]);
  const seen = new Map<string, Set<string>>();
  for (const f of unique) seen.set(f.cle, new Set(stored.filter((r) => inMode(r, training)).map((r) => comparisonKey(r[f.cle])).filter((k) => k !== '')));
  const closed = new Set(closesOf(closesRow?.valeur).map((c) => dayText(c.jour)));
  const refused: ImportRowRefusal[] = [];
  for (const row of rows) {
    const day = table === CASH_TABLE ? dayText(row.values[CASH_DATE]) : '';
    if (day && closed.has(day)) {
      refused.push({ ligne: row.ligne, raison: closedDayRefusal(day) });
      continue;
    }
    const clash = unique.find((f) => {
      const k = comparisonKey(row.values[f.cle]);
      return k !== '' && seen.get(f.cle)?.has(k);
    });
    if (clash) {
      refused.push({ ligne: row.ligne, raison: `${clash.unique?.message} (« ${String(row.values[clash.cle])} »)` });
      continue;
    }
    for (const f of unique) {
      const k = comparisonKey(row.values[f.cle]);
      if (k !== '') seen.get(f.cle)?.add(k);
    }
  }
  return refused;
}

async function writeRows(table: string, rows: readonly ImportRow[], opts: ImportRowsOptions): Promise<ImportRowsResult> {
  const name = moduleTable(table);
  const training = opts.training === true;
  if (opts.essai) {
    return withTx([name, TABLE_META], 'readonly', async (tx) => ({ status: 'essai', refused: await checkRows(tx, table, rows, training) }));
  }
  return withTx([name, TABLE_META, TABLE_JOURNAL], 'readwrite', async (tx): Promise<ImportRowsResult> => {
    const [refused, head] = await Promise.all([checkRows(tx, table, rows, training), training ? null : readChainHeadTx(tx)]);
    if (refused.length > 0 && !opts.partiel) {
      recordWrites(tx, name, []);
      return { status: 'refuse', refused };
    }
    const left = new Set(refused.map((r) => r.ligne));
    const now = new Date().toISOString();
    const written: ModuleRecord[] = rows
      .filter((r) => !left.has(r.ligne))
      .map((r) => ({
        ...fieldValues(r.values),
        id: randomUuid(),
        op_uuid: randomUuid(),
        version_enregistrement: 1,
        cree_le: now,
        modifie_le: now,
        est_exemple: false,
        est_formation: training,
      }));
    const store = tx.objectStore(name);
    let at: ChainHead | null = head;
    for (let i = 0; i < written.length; i += SLICE) {
      const writes: Promise<unknown>[] = [];
      for (const r of written.slice(i, i + SLICE)) {
        writes.push(observed(store.put(r)));
        if (at) {
          // One creation entry per record, chained as the write path journals a save.
          const e = addJournalEntryTx(tx, at, opts.user, 'CREATION', `${name}:${r.id}`, 'version=1');
          writes.push(observed(e.stored));
          at = { hash: e.entry.hash_courant, seq: at.seq + 1 };
        }
      }
      await Promise.all(writes);
    }
    recordWrites(tx, name, written);
    return { status: 'ecrit', written, refused };
  });
}

/** Runs `work` unless an import is running here or in another tab of this device. */
async function alone(work: () => Promise<ImportRowsResult>): Promise<ImportRowsResult> {
  if (running) return { status: 'indisponible', message: MSG_IMPORT_BUSY };
  running = true;
  try {
    const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
    if (!locks) return await work();
    return await locks.request(LOCK, { ifAvailable: true }, async (lock) => (lock ? work() : { status: 'indisponible', message: MSG_IMPORT_BUSY }));
  } finally {
    running = false;
  }
}

/**
 * Creates the rows as new records of `table`. On a phone the module tables are the server's,
 * which takes one record at a time: only training rows (kept on the phone) are imported there.
 */
export function importRows(table: string, rows: readonly ImportRow[], opts: ImportRowsOptions): Promise<ImportRowsResult> {
  if (isRemoteSource() && !opts.training) return Promise.resolve({ status: 'indisponible', message: MSG_IMPORT_ON_PRINCIPAL });
  if (opts.essai) return writeRows(table, rows, opts);
  return alone(() => writeRows(table, rows, opts));
}
