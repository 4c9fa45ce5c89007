// List PDFs as an independent reader sees them (poppler): a long unbroken word wraps in its cell
// while the amount column and the totals row stay whole on the page, in both orientations; the
// letters ɛ and ɔ are drawn from an embedded font that has them; training lists are marked on
// every page. Files are kept under test-results/documents/ to be looked at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, test } from 'vitest';
import { formatMontant } from '../domain/amounts';
import { moduleById } from '../domain/catalogue';
import { defaultStructure } from '../domain/identity';
import { computeFields } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { buildListDocument, buildRecordSheet } from './builders';
import type { Orientation } from './orientation';
import { pageGeometry } from './orientation';
import { buildPageDescription } from './pageDescription';
import { renderPdf } from './pdfWriter';
import { defaultTablePrefs } from './presentation';
import type { TableDocument } from './tableDocument';

const OUT = join(process.cwd(), 'test-results', 'documents');
const cash = moduleById('module5') as ModuleDefinition;
const stays = moduleById('module2') as ModuleDefinition;
const LONG = 'MP240612.1532.A12345';
/** A reference longer than any column is wide. */
const LONGER = `${LONG}${LONG}${LONG}${LONG}${LONG}`;
const run = (cmd: string, ...args: string[]): string => execFileSync(cmd, args, { encoding: 'utf8' });
/** pdftotext writes the non-breaking spaces of amounts as spaces or as U+00A0: both read as one. */
const layoutText = (file: string, page?: number) =>
  (page ? run('pdftotext', '-layout', '-f', String(page), '-l', String(page), file, '-') : run('pdftotext', '-layout', file, '-')).replace(/\u00A0/g, ' ');

function movement(i: number, over: Record<string, unknown> = {}): ModuleRecord {
  return {
    ...computeFields(cash, {
      reference_mvt: `CAI-2026-${String(i).padStart(4, '0')}`,
      date_mvt: '28/11/2026',
      type_mouvement: i % 3 === 0 ? 'Sortie' : 'Entrée',
      numero_chambre: 'CH-201',
      designation: `Paiement Mobile Money ${LONGER}${i}XYZ réf. opérateur ${LONG}`,
      receptionniste: 'Garde Nuit — Ghislain',
      mode_paiement: 'MTN Mobile Money',
      montant_mvt: 1_250_000 + i * 1000,
      statut: 'Validé',
      ...over,
    }),
    id: `m${i}`,
    op_uuid: '',
    version_enregistrement: 1,
    cree_le: '',
    modifie_le: '',
    est_exemple: false,
    est_formation: false,
  } as ModuleRecord;
}

async function write(name: string, doc: TableDocument): Promise<string> {
  const file = join(OUT, `${name}.pdf`);
  writeFileSync(file, await renderPdf(buildPageDescription(doc)));
  return file;
}

/** Every word poppler places, with its right edge and its page. */
function words(file: string): { text: string; xMax: number }[] {
  const bbox = run('pdftotext', '-bbox', file, '-');
  return [...bbox.matchAll(/<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)].map((m) => ({ xMax: Number(m[1]), text: m[2] }));
}

beforeAll(() => mkdirSync(OUT, { recursive: true }));

describe('a cash list with long unbroken references', () => {
  test.each<[Orientation, number]>([
    ['portrait', 8],
    ['landscape', 8],
  ])('%s: the word wraps in its cell, amounts and the TOTAL line stay whole on the page', async (o, n) => {
    const records = Array.from({ length: n }, (_, i) => movement(i + 1));
    const doc = buildListDocument(cash, records, 'État — Caisse réception', { structure: defaultStructure(), dateDocument: '13/12/2026', orientation: o }, defaultTablePrefs());
    const file = await write(`liste-mot-long-${o}`, doc);
    const text = layoutText(file);
    const lines = text.split('\n');
    // Every amount on one line, never cut between its digit groups.
    for (const r of records) expect(text).toContain(formatMontant(r.montant_mvt));
    // The totals line holds the count and the net of the movements (in minus out).
    const net = records.reduce((s, r) => s + (r.type_mouvement === 'Sortie' ? -1 : 1) * Number(r.montant_mvt), 0);
    const totalLine = lines.find((l) => l.includes(`TOTAL (${n})`));
    expect(totalLine).toBeDefined();
    expect(totalLine).toContain(formatMontant(net));
    expect(text).toContain(`Solde net : ${formatMontant(net)}`);
    // The long word is all there, cut into pieces on the lines of its row, none holding it whole.
    const target = `${LONGER}1XYZ`;
    const first = lines.findIndex((l) => l.includes('CAI-2026-0001'));
    const rowLines = lines.slice(first, lines.findIndex((l) => l.includes('CAI-2026-0002')));
    let joined = '';
    for (const piece of rowLines.join('\n').match(/[A-Z0-9.]{3,}/g) ?? []) if (target.startsWith(joined + piece)) joined += piece;
    expect(joined).toBe(target);
    expect(lines.some((l) => l.includes(LONGER))).toBe(false);
    // Nothing drawn past the right margin.
    const right = pageGeometry(o).largeurPt - pageGeometry(o).margePt + 1;
    const placed = words(file);
    expect(placed.filter((w) => w.text === 'FCFA').length).toBeGreaterThanOrEqual(n + 1);
    expect(placed.filter((w) => w.xMax > right)).toEqual([]);
    execFileSync('pdftoppm', ['-r', '60', '-png', '-f', '1', '-l', '1', file, join(OUT, `liste-mot-long-${o}`)]);
  }, 60_000);
});

describe('letters of the region', () => {
  test('ɛ and ɔ in a record sheet: DejaVu Sans embedded, the letters read back as written', async () => {
    const r = {
      ...computeFields(stays, { ...stays.exemples[0], client_nom: 'Mme Ɛkɔ Ŋgɔmɛ', observations: 'Chambre côté fleuve, ɔ́ ɛ̃' }),
      id: 's1',
    } as unknown as ModuleRecord;
    const file = await write('fiche-lettres', buildRecordSheet(stays, r, 'Séjour — Ɛkɔ', { structure: defaultStructure(), dateDocument: '13/12/2026', orientation: 'portrait' }));
    const fonts = run('pdffonts', file);
    expect(fonts).toMatch(/\+DejaVuSans\s+CID TrueType\s+Identity-H\s+yes/);
    // The title is bold and upper case: Ɛ and its bold face.
    expect(fonts).toMatch(/\+DejaVuSans-Bold\s+CID TrueType\s+Identity-H\s+yes/);
    expect(fonts).toMatch(/\+Roboto-Regular/);
    const text = run('pdftotext', '-layout', file, '-').normalize('NFC');
    expect(text).toContain('Mme Ɛkɔ Ŋgɔmɛ');
    expect(text).toContain('SÉJOUR — ƐKƆ');
    expect(text).toContain('ɔ́ ɛ̃'.normalize('NFC'));
  }, 60_000);

  test('a document without such letters does not carry the extra font', async () => {
    const file = await write('liste-sans-lettres', buildListDocument(cash, [movement(1), movement(2)], 'État', { structure: defaultStructure(), dateDocument: '13/12/2026', orientation: 'landscape' }, defaultTablePrefs()));
    expect(run('pdffonts', file)).not.toContain('DejaVu');
  }, 60_000);
});

test('a training list: "FORMATION — DONNÉES FICTIVES" on each of its pages, no signature', async () => {
  const records = Array.from({ length: 60 }, (_, i) => movement(i + 1, { designation: 'Exercice', type_mouvement: 'Entrée' }));
  const doc = buildListDocument(cash, records, 'État — Caisse', { structure: defaultStructure(), dateDocument: '13/12/2026', orientation: 'portrait', training: true }, defaultTablePrefs());
  const file = await write('liste-formation', doc);
  const pages = Number(/Pages:\s+(\d+)/.exec(run('pdfinfo', file))?.[1]);
  expect(pages).toBeGreaterThan(1);
  for (let p = 1; p <= pages; p++) expect(run('pdftotext', '-raw', '-f', String(p), '-l', String(p), file, '-')).toContain('FORMATION — DONNÉES FICTIVES');
  expect(layoutText(file)).not.toMatch(/Signature et cachet|Fait à/);
  execFileSync('pdftoppm', ['-r', '50', '-png', '-f', '1', '-l', '1', file, join(OUT, 'liste-formation')]);
}, 60_000);
