// Runs in Chromium: backup export and restore and a sync package import of the same records,
// each against one plain IndexedDB transaction writing those records, in the same run. The key
// derivation is timed apart; the longest task the page saw during each phase is reported too.
import { openDB } from 'idb';
import { MODULES } from '../../../ui/domain/catalogue';
import { defaultStructure } from '../../../ui/domain/identity';
import type { ModuleRecord } from '../../../ui/domain/types';
import { base64ToBytes, type FileSaveResult } from '../../../ui/platform/fileSaver';
import { randomBytes, randomUuid } from '../../../ui/platform/crypto';
import { closeDb, DB_NAME, MODULE_TABLE_NAMES, openDb, type ModuleTable } from '../../../ui/store/db';
import { buildBackupPayload, exportBackup, restoreBackup } from '../../../ui/exchange/backup';
import { backupFileBytes, asciiToBase64Sliced, readBackupText } from '../../../ui/exchange/backupText';
import { restoreAllTables } from '../../../ui/store/bulk';
import { compactJson } from '../../../ui/exchange/textOut';
import { BACKUP_ITERATIONS, decryptBackup, deriveBackupKey, sealBackupText } from '../../../ui/exchange/backupFile';
import { exportSyncPackage, importSyncPackage } from '../../../ui/exchange/sync';

function row(table: string, i: number): ModuleRecord {
  const now = new Date(Date.UTC(2026, 10, 1) + i * 60_000).toISOString();
  return {
    id: randomUuid(),
    op_uuid: randomUuid(),
    version_enregistrement: 1 + (i % 4),
    cree_le: now,
    modifie_le: now,
    est_exemple: false,
    est_formation: false,
    numero_chambre: `CH-${100 + (i % 400)}`,
    client_nom: `Client ${i}`,
    reference: `${table.slice(0, 3).toUpperCase()}-2026-${String(i).padStart(5, '0')}`,
    date_arrivee: '29/11/2026',
    prix_unitaire: 12000 + (i % 20) * 1000,
    statut: 'Libre & prête',
    observations: 'Chambre contrôlée, serviettes propres, télécommande vérifiée.',
  };
}

/** `n` records spread over the five module tables. */
function records(n: number): Map<string, ModuleRecord[]> {
  const out = new Map<string, ModuleRecord[]>(MODULES.map((m) => [m.table, []]));
  for (let i = 0; i < n; i++) out.get(MODULES[i % MODULES.length].table)!.push(row(MODULES[i % MODULES.length].table, i));
  return out;
}

async function emptyStore(): Promise<void> {
  await closeDb();
  await new Promise<void>((resolve, reject) => {
    const req = indexedDB.deleteDatabase(DB_NAME);
    req.onsuccess = () => resolve();
    req.onerror = () => reject(req.error);
  });
}

/** One plain read-write transaction writing the records: the baseline. */
async function plainWrite(data: Map<string, ModuleRecord[]>): Promise<number> {
  const name = `bench_plain_${randomUuid()}`;
  const db = await openDB(name, 1, { upgrade: (d) => MODULES.forEach((m) => d.createObjectStore(m.table, { keyPath: 'id' })) });
  const t0 = performance.now();
  const tx = db.transaction(MODULES.map((m) => m.table), 'readwrite');
  for (const [table, rows] of data) for (const r of rows) void tx.objectStore(table).put(r);
  await tx.done;
  const ms = performance.now() - t0;
  db.close();
  indexedDB.deleteDatabase(name);
  return ms;
}

async function writeStore(data: Map<string, ModuleRecord[]>): Promise<void> {
  const db = await openDb();
  const tx = db.transaction(MODULE_TABLE_NAMES, 'readwrite');
  for (const [table, rows] of data) for (const r of rows) void tx.objectStore(table as ModuleTable).put(r);
  await tx.done;
}

/** The longest task (ms) the page ran while `work` was going on. */
async function withLongestTask<T>(work: () => Promise<T>): Promise<{ value: T; ms: number; longest: number }> {
  let longest = 0;
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
  });
  observer.observe({ type: 'longtask', buffered: false });
  const t0 = performance.now();
  const value = await work();
  const ms = performance.now() - t0;
  await new Promise((r) => setTimeout(r, 50));
  observer.disconnect();
  return { value, ms, longest };
}

/** Longest task of each step of export and restore, run one by one: where a freeze would come from. */
async function phases(data: string, phrase: string): Promise<string> {
  const out: string[] = [];
  const step = async <T>(name: string, work: () => Promise<T>): Promise<T> => {
    const r = await withLongestTask(work);
    out.push(`${name} ${r.ms.toFixed(0)}/${r.longest.toFixed(0)}`);
    return r.value;
  };
  const payload = await step('lecture', () => buildBackupPayload(defaultStructure(), new Date()));
  const sealed = await step('chiffrement', async () => sealBackupText(await compactJson(payload), phrase));
  const bytes = await step('texte', () => backupFileBytes(sealed));
  await step('base64', () => asciiToBase64Sliced(bytes));
  const file = await step('lecture-texte', () => readBackupText(data));
  const plain = await step('dechiffrement', () => decryptBackup(file, phrase));
  await step('ecriture', () => restoreAllTables(plain as Record<string, unknown>, 'bench'));
  return out.join(' | ');
}

export interface ExchangeBenchResult {
  phases: string;
  records: number;
  plainMs: number;
  deriveMs: number;
  exportMs: number;
  exportLongest: number;
  restoreMs: number;
  restoreLongest: number;
  importMs: number;
  importLongest: number;
  packageExportMs: number;
  fileBytes: number;
}

const median = (xs: number[]): number => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function runExchangeBench(n = 10_000): Promise<ExchangeBenchResult> {
  const data = records(n);
  const phrase = 'phrase de banc';
  let saved = '';
  const save = async (_name: string, _type: string, base64: string): Promise<FileSaveResult> => {
    saved = base64;
    return { ok: true, chemin: 'x', message: 'ok' };
  };

  await emptyStore();
  await writeStore(data);
  const plain = [await plainWrite(data)];
  const derive: number[] = [];
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    await deriveBackupKey(phrase, randomBytes(16), BACKUP_ITERATIONS);
    derive.push(performance.now() - t0);
  }
  const deriveMs = median(derive);

  const exp = await withLongestTask(() => exportBackup(phrase, defaultStructure(), save));
  const backupText = new TextDecoder().decode(base64ToBytes(saved));
  plain.push(await plainWrite(data));
  const res = await withLongestTask(() => restoreBackup(backupText, phrase, 'bench'));
  if (!res.value.ok) throw new Error('restauration refusée');

  const pkgStart = performance.now();
  await exportSyncPackage(save);
  const packageExportMs = performance.now() - pkgStart;
  const pkgText = new TextDecoder().decode(base64ToBytes(saved));
  await emptyStore();
  plain.push(await plainWrite(data));
  const imp = await withLongestTask(() => importSyncPackage(pkgText, 'bench'));
  if (!imp.value.ok || !imp.value.message.startsWith(`Synchronisation : ${n} ajouté(s)`)) throw new Error(imp.value.message);

  const detail = await phases(backupText, phrase);
  return {
    phases: detail,
    records: n,
    plainMs: median(plain),
    deriveMs,
    exportMs: exp.ms - deriveMs,
    exportLongest: exp.longest,
    restoreMs: res.ms - deriveMs,
    restoreLongest: res.longest,
    importMs: imp.ms,
    importLongest: imp.longest,
    packageExportMs,
    fileBytes: backupText.length,
  };
}
