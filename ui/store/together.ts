// Changes of several module records that must commit together or not at all (a payment taken at
// the desk is a cash movement and the stay's amount paid), and the bill numbers, drawn from one
// sequence kept in meta in the same transaction as the stay that receives its number: no number
// is skipped, none is handed out twice.
import type { ModuleRecord } from '../domain/types';
import { TABLE_JOURNAL, TABLE_META, TABLE_PARAMETRES, moduleTable, withTx, type ModuleTable, type Tx } from './db';
import { appendJournalTx } from './journal';
import { writeRecordTx, type TombstonesLeft } from './records';
import { noteTombstoneList } from './tombstones';

export interface JointWrite {
  table: string;
  record: Readonly<Record<string, unknown>>;
  /** The version the change started from; null for a new record. */
  base: number | null;
}

export type JointOutcome =
  | { status: 'ecrit'; records: ModuleRecord[] }
  /** The write at `index` met a newer version (or a deletion): nothing was written. */
  | { status: 'conflit'; index: number; stored: ModuleRecord | null };

class Refused extends Error {
  constructor(readonly index: number, readonly stored: ModuleRecord | null) {
    super('refused');
  }
}

function noteLeft(list: readonly (TombstonesLeft | null)[]): void {
  // The last list a write left is the one the table now holds.
  const last = [...list].reverse().find((l) => l !== null);
  if (last) noteTombstoneList(last.list, last.generation);
}

async function writeAllTx(tx: Tx, writes: readonly JointWrite[], user: string, training: boolean, action?: string) {
  const records: ModuleRecord[] = [];
  const left: (TombstonesLeft | null)[] = [];
  for (const [i, w] of writes.entries()) {
    const [out, l] = await writeRecordTx(tx, moduleTable(w.table), w.record, user, training, { base: w.base, action });
    if (out.status === 'conflit') throw new Refused(i, out.stored);
    records.push(out.status === 'ecrit' ? out.record : (out.record ?? (w.record as ModuleRecord)));
    left.push(l);
  }
  return { records, left };
}

const tablesOf = (writes: readonly JointWrite[]): ModuleTable[] => [...new Set(writes.map((w) => moduleTable(w.table)))];

/** Every write in one transaction, in order; one refusal or failure leaves every record as it was. */
export async function writeJointly(writes: readonly JointWrite[], user: string, training = false, action?: string): Promise<JointOutcome> {
  try {
    const out = await withTx([...tablesOf(writes), TABLE_JOURNAL, TABLE_META], 'readwrite', (tx) => writeAllTx(tx, writes, user, training, action));
    noteLeft(out.left);
    return { status: 'ecrit', records: out.records };
  } catch (e) {
    if (e instanceof Refused) return { status: 'conflit', index: e.index, stored: e.stored };
    throw e;
  }
}

export const BILL_SEQUENCE_KEY = 'factures_sequence';
export const TRAINING_BILL_SEQUENCE_KEY = 'factures_sequence_formation';
/** The field of a stay that keeps its bill's number once drawn. */
export const BILL_NUMBER_FIELD = 'numero_facture';
export const BILL_ACTION = 'FACTURE';

/**
 * The bill number of a stay: the one it already has, or the next of the sequence, written on the
 * stay in the same transaction as the sequence moves on (so two bills at once get two numbers, and
 * a failed write takes none).
 */
export async function drawBillNumber(table: string, id: string, user: string, training = false): Promise<{ numero: number; record: ModuleRecord }> {
  const name = moduleTable(table);
  const key = training ? TRAINING_BILL_SEQUENCE_KEY : BILL_SEQUENCE_KEY;
  const out = await withTx([name, TABLE_JOURNAL, TABLE_META], 'readwrite', async (tx) => {
    const [stored, seq] = await Promise.all([tx.objectStore(name).get(id), tx.objectStore(TABLE_META).get(key)]);
    if (!stored) throw new Error('Séjour introuvable.');
    const held = Number(stored[BILL_NUMBER_FIELD]);
    if (Number.isInteger(held) && held > 0) return { numero: held, record: stored, left: null };
    const last = Number(seq?.valeur);
    const numero = (Number.isInteger(last) && last > 0 ? last : 0) + 1;
    await tx.objectStore(TABLE_META).put({ cle: key, valeur: numero });
    const [w, left] = await writeRecordTx(tx, name, { id, [BILL_NUMBER_FIELD]: numero }, user, training, { action: BILL_ACTION });
    if (w.status !== 'ecrit') throw new Error('Numéro de facture non attribué.');
    return { numero, record: w.record, left };
  });
  if (out.left) noteTombstoneList(out.left.list, out.left.generation);
  return { numero: out.numero, record: out.record };
}

/** A journal line written with the change it explains. */
export interface JournalLine {
  user: string;
  action: string;
  cible: string;
  details: string;
}

/**
 * A setting of `parametres` and the journal line that explains it, in one transaction: a setting
 * never changes without its line, nor a line stands for a change that did not happen.
 */
export async function writeSettingJournaled(cle: string, valeur: unknown, line: JournalLine): Promise<void> {
  await withTx([TABLE_PARAMETRES, TABLE_JOURNAL], 'readwrite', async (tx) => {
    await tx.objectStore(TABLE_PARAMETRES).put({ cle, valeur });
    await appendJournalTx(tx, line.user || 'proprietaire', line.action, line.cible, line.details);
  });
}
