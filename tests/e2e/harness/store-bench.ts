// Runs in Chromium: the store's write path and table load against plain IndexedDB on the same records.
import { openDB, type IDBPDatabase } from 'idb';
import { randomUuid } from '../../../ui/platform/crypto';
import { openDb } from '../../../ui/store/db';
import { readTable, upsertRecord } from '../../../ui/store/records';
import { mergeTombstones, TOMBSTONE_LIMIT } from '../../../ui/store/tombstones';

const TABLE = 'chambres_hotel' as const;
const CATEGORIES = ['Standard ventilée', 'Climatisée Confort', 'Supérieure Affaires', 'Suite Junior', 'Chambre VIP'];
const collator = new Intl.Collator('fr', { numeric: true, sensitivity: 'base' });

function room(i: number): Record<string, unknown> {
  return {
    id: randomUuid(),
    numero_chambre: `CH-${(i * 7919) % 100000}`,
    categorie: CATEGORIES[i % CATEGORIES.length],
    etage_zone: '1er Étage',
    equipements: 'Split, TV, Wi-Fi, eau chaude',
    quantite_stock: 1 + (i % 3),
    tarif_passage: 5000 + (i % 10) * 500,
    prix_unitaire: 12000 + (i % 20) * 1000,
    valeur_stock: 12000,
    date_maj: '29/11/2026',
    statut: 'Libre & prête',
    observations: 'Chambre contrôlée, serviettes propres.',
  };
}

const median = (xs: number[]): number => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function plainDb(name: string): Promise<IDBPDatabase> {
  return openDB(name, 1, { upgrade: (db) => void db.createObjectStore('rows', { keyPath: 'id' }) });
}

export interface BenchResult {
  writeMs: number;
  plainPutMs: number;
  loadSortMs: number;
  plainGetAllMs: number;
  saves: number;
  rows: number;
}

export async function runBench(saves = 1000, rows = 10_000, reps = 3): Promise<BenchResult> {
  const plain = await plainDb('bench_plain_puts');
  await openDb();
  // A device in service for a while: the tombstone list is full (of other records' ids).
  await mergeTombstones(
    Array.from({ length: TOMBSTONE_LIMIT }, (_, i) => ({ table: TABLE, id: `supprime-${i}`, deleted_at: '2026-11-29T14:15:00.000Z', deleted_by: 'bench' })),
  );
  const write: number[] = [];
  const put: number[] = [];
  // Small alternating chunks: the machine's load changes by the second, so both sides must
  // share it; the order inside a pair alternates too so neither always runs warmer.
  const CHUNK = 50;
  for (let rep = 0; rep < reps; rep++) {
    const batch = Array.from({ length: saves }, (_, i) => room(rep * saves + i));
    let pathMs = 0;
    let plainMs = 0;
    for (let start = 0, k = 0; start < saves; start += CHUNK, k++) {
      const chunk = batch.slice(start, start + CHUNK);
      for (const side of k % 2 === 0 ? ['path', 'plain'] : ['plain', 'path']) {
        const t0 = performance.now();
        if (side === 'path') for (const r of chunk) await upsertRecord(TABLE, r, 'bench');
        else for (const r of chunk) await plain.put('rows', { ...r });
        if (side === 'path') pathMs += performance.now() - t0;
        else plainMs += performance.now() - t0;
      }
    }
    write.push(pathMs);
    put.push(plainMs);
  }
  plain.close();

  // a table of `rows` records on both sides, written in one transaction each
  const db = await openDb();
  const loadDb = await plainDb('bench_plain_load');
  const big = Array.from({ length: rows }, (_, i) => ({
    ...room(i), op_uuid: randomUuid(), version_enregistrement: 1, cree_le: '2026-11-29T14:15:00.000Z',
    modifie_le: '2026-11-29T14:15:00.000Z', est_exemple: false, est_formation: false,
  }));
  const fill = async (store: { clear(): Promise<unknown>; put(r: (typeof big)[number]): Promise<unknown> }, done: Promise<void>) => {
    await store.clear();
    for (const r of big) void store.put(r);
    await done;
  };
  const storeTx = db.transaction(TABLE, 'readwrite');
  await fill(storeTx.store, storeTx.done);
  const plainTx = loadDb.transaction('rows', 'readwrite');
  await fill(plainTx.store, plainTx.done);
  const load: number[] = [];
  const getAll: number[] = [];
  for (let rep = 0; rep < reps + 2; rep++) {
    for (const side of rep % 2 === 0 ? ['store', 'plain'] : ['plain', 'store']) {
      const t0 = performance.now();
      let n: number;
      if (side === 'store') {
        const list = await readTable(TABLE, false);
        list.sort((a, b) => collator.compare(String(a.numero_chambre ?? ''), String(b.numero_chambre ?? '')));
        n = list.length;
        load.push(performance.now() - t0);
      } else {
        n = (await loadDb.getAll('rows')).length;
        getAll.push(performance.now() - t0);
      }
      if (n !== rows) throw new Error(`lignes lues : ${n} au lieu de ${rows}`);
    }
  }
  loadDb.close();
  return { writeMs: median(write), plainPutMs: median(put), loadSortMs: median(load), plainGetAllMs: median(getAll), saves, rows };
}
