// Runs in Chromium: a 1 000-row list PDF against a 10-row one, and a 1 000-row CSV import through
// the write path against 1 000 plain IndexedDB puts (one transaction each), watching how long the
// page stays frozen while the import runs.
import { openDB } from 'idb';
import { moduleById } from '../../../ui/domain/catalogue';
import { computeFields } from '../../../ui/domain/records';
import { defaultStructure } from '../../../ui/domain/identity';
import type { ModuleDefinition, ModuleRecord } from '../../../ui/domain/types';
import { buildListDocument } from '../../../ui/documents/builders';
import { buildPageDescription } from '../../../ui/documents/pageDescription';
import { defaultTablePrefs } from '../../../ui/documents/presentation';
import { loadPdfWriter, renderPdf } from '../../../ui/documents/pdfWriter';
import { csvExportText } from '../../../ui/documents/csv';
import { runCsvImport } from '../../../ui/documents/csvImport';
import { openDb } from '../../../ui/store/db';
import { upsertRecord } from '../../../ui/store/records';

const stays = moduleById('module2') as ModuleDefinition;

function stay(i: number): ModuleRecord {
  return {
    ...computeFields(stays, {
      numero_fiche: `SEJ-2026-${String(i).padStart(5, '0')}`,
      date_arrivee: `${String((i % 28) + 1).padStart(2, '0')}/11/2026`,
      date_depart: '30/11/2026',
      numero_chambre: `CH-${100 + (i % 15)}`,
      client_nom: `Client ${i} Mbemba`,
      piece_identite: `CNI-${i}`,
      telephone: '+242 06 612 34 56',
      formule: 'Nuitée complète',
      quantite: 1 + (i % 4),
      prix_unitaire: 12000 + (i % 5) * 1000,
      montant_verse: 10000,
      mode_reglement: 'Espèces',
      statut: i % 3 ? 'Soldé' : 'En cours',
      observations: i % 7 ? '' : 'Facture demandée ; "note de frais"\nà envoyer',
    }),
    id: `bench-${i}`,
    op_uuid: `op-${i}`,
    version_enregistrement: 1,
    cree_le: '2026-12-01T10:00:00.000Z',
    modifie_le: '2026-12-01T10:00:00.000Z',
    est_exemple: false,
    est_formation: false,
  } as ModuleRecord;
}

const median = (xs: number[]): number => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function timePdf(rows: number): Promise<{ ms: number; bytes: number }> {
  const records = Array.from({ length: rows }, (_, i) => stay(i));
  const t0 = performance.now();
  const doc = buildListDocument(stays, records, 'État — Séjours', { structure: defaultStructure(), dateDocument: '13/12/2026', orientation: 'landscape' }, defaultTablePrefs());
  const bytes = await renderPdf(buildPageDescription(doc));
  return { ms: performance.now() - t0, bytes: bytes.length };
}

export async function pdfBench(reps = 3) {
  const t0 = performance.now();
  await loadPdfWriter();
  const loadMs = performance.now() - t0;
  const big: number[] = [];
  const small: number[] = [];
  let size = 0;
  for (let r = 0; r < reps; r++) {
    const b = await timePdf(1000);
    size = b.bytes;
    big.push(b.ms);
    small.push((await timePdf(10)).ms);
  }
  return { loadMs, bigMs: median(big), smallMs: median(small), bytes: size };
}

/** The longest time the main thread went without running a 0-delay timer, while `work` ran. */
async function withFreezeWatch<T>(work: () => Promise<T>): Promise<{ result: T; maxGapMs: number }> {
  let last = performance.now();
  let maxGap = 0;
  let running = true;
  const tick = () => {
    const now = performance.now();
    maxGap = Math.max(maxGap, now - last);
    last = now;
    if (running) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  const result = await work();
  running = false;
  return { result, maxGapMs: maxGap };
}

export async function importBench(rows = 1000) {
  await openDb();
  const text = csvExportText(stays, Array.from({ length: rows }, (_, i) => stay(i)));
  const t0 = performance.now();
  const { result: count, maxGapMs } = await withFreezeWatch(() =>
    runCsvImport({
      def: stays,
      text,
      existing: [],
      write: async (record) => {
        await upsertRecord(stays.table, record, 'proprietaire', false);
        return true;
      },
    }),
  );
  const importMs = performance.now() - t0;

  const plain = await openDB('bench_plain_puts_documents', 1, { upgrade: (db) => void db.createObjectStore('rows', { keyPath: 'id' }) });
  const p0 = performance.now();
  for (let i = 0; i < rows; i++) await plain.put('rows', { ...stay(i), id: `plain-${i}` });
  const plainMs = performance.now() - p0;
  plain.close();
  return { count, importMs, plainMs, maxGapMs };
}
