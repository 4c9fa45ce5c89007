// The PDFs as an independent reader sees them: poppler-utils (pdfinfo, pdffonts, pdftotext,
// pdfimages, pdftoppm) on files written by the real writer. Rendered pages are kept under
// test-results/documents/ to be looked at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import { computeFields } from '../domain/records';
import { defaultStructure, type Structure } from '../domain/identity';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { buildBlankForm, buildListDocument, buildRecordSheet } from './builders';
import { buildPageDescription } from './pageDescription';
import { defaultTablePrefs, setColumnOverride } from './presentation';
import { renderPdf, withEmbeddableImages } from './pdfWriter';
import type { Orientation } from './orientation';
import type { TableDocument } from './tableDocument';

const OUT = join(process.cwd(), 'test-results', 'documents');
const rooms = moduleById('module1') as ModuleDefinition;
const stays = moduleById('module2') as ModuleDefinition;

function records(def: ModuleDefinition, n: number): ModuleRecord[] {
  return Array.from({ length: n }, (_, i) => {
    const ex = def.exemples[i % def.exemples.length];
    return {
      ...computeFields(def, { ...ex, [def.colonnes[0]]: `${String(ex[def.colonnes[0]])}-${i + 1}` }),
      id: `rec-${String(i + 1).padStart(4, '0')}`,
      op_uuid: `op-${i}`,
      version_enregistrement: 1,
      cree_le: '2026-12-01T10:00:00.000Z',
      modifie_le: '2026-12-01T10:00:00.000Z',
      est_exemple: false,
      est_formation: false,
    } as ModuleRecord;
  });
}

const ctx = (orientation: Orientation, structure: Structure = defaultStructure()) => ({ structure, dateDocument: '13/12/2026', orientation });

async function write(name: string, doc: TableDocument): Promise<string> {
  const file = join(OUT, `${name}.pdf`);
  writeFileSync(file, await renderPdf(buildPageDescription(doc)));
  return file;
}

const run = (cmd: string, ...args: string[]): string => execFileSync(cmd, args, { encoding: 'utf8' });
const info = (file: string) => {
  const text = run('pdfinfo', file);
  return { pages: Number(/Pages:\s+(\d+)/.exec(text)?.[1]), size: /Page size:\s+([\d.]+ x [\d.]+)/.exec(text)?.[1] };
};
const pageText = (file: string, page?: number): string =>
  page ? run('pdftotext', '-layout', '-f', String(page), '-l', String(page), file, '-') : run('pdftotext', '-layout', file, '-');
const dataUrl = (file: string, mime: string) => `data:${mime};base64,${readFileSync(join(__dirname, 'fixtures', file)).toString('base64')}`;

beforeAll(() => mkdirSync(OUT, { recursive: true }));

describe('PDF documents read back by poppler', () => {
  test('a two-record list: A4 landscape, Roboto regular and medium embedded, upper-case title and totals', async () => {
    const doc = buildListDocument(rooms, records(rooms, 2), 'État — Chambres et tarifs', ctx('landscape'), defaultTablePrefs());
    const file = await write('liste-2-paysage', doc);
    expect(info(file)).toEqual({ pages: 1, size: '841.89 x 595.28' });
    const fonts = run('pdffonts', file);
    for (const face of ['Roboto-Regular', 'Roboto-Medium']) expect(fonts).toMatch(new RegExp(`\\+${face}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    const text = pageText(file);
    expect(text).toContain('ÉTAT — CHAMBRES ET TARIFS');
    expect(text).toMatch(/TOTAL \(2\)\s+30 000 FCFA\s+12 000 FCFA/);
    expect(text).toContain('A4 Paysage · Page 1 sur 1');
    expect(text).not.toContain('Réf. :');
  }, 60_000);

  test('a one-record list in portrait: its reference, no totals row', async () => {
    const doc = buildListDocument(rooms, records(rooms, 1), 'Chambres — Sélection', ctx('portrait'), defaultTablePrefs());
    const file = await write('liste-1-portrait', doc);
    expect(info(file)).toEqual({ pages: 1, size: '595.28 x 841.89' });
    const text = pageText(file);
    expect(text).toContain('Réf. : CH-101-1');
    expect(text).not.toContain('TOTAL');
    expect(text).toContain('Fait à Brazzaville, le 13/12/2026');
    expect(text).toContain('Le Responsable');
  }, 60_000);

  test('a three-page list repeats its header row on every page and numbers the pages', async () => {
    const doc = buildListDocument(stays, records(stays, 70), 'État — Séjours', ctx('portrait'), defaultTablePrefs());
    const file = await write('liste-3-pages', doc);
    const { pages } = info(file);
    expect(pages).toBe(3);
    for (let p = 1; p <= 3; p++) {
      const text = pageText(file, p);
      expect(text).toContain(`A4 Portrait · Page ${p} sur 3`);
      expect(text).toMatch(/N° fiche séjour\s+Date entrée\s+N° chambre\s+Nom du client/);
    }
    expect(pageText(file, 3)).toContain('TOTAL (70)');
    execFileSync('pdftoppm', ['-r', '50', '-png', '-f', '2', '-l', '2', file, join(OUT, 'liste-3-pages')]);
  }, 60_000);

  test.each([
    ['portrait', 12, '595.28 x 841.89'],
    ['landscape', 10, '841.89 x 595.28'],
  ] as const)('a %s blank form has %i numbered rows and no signature', async (o, rows, size) => {
    const file = await write(`vierge-${o}`, buildBlankForm(stays, ctx(o)));
    expect(info(file)).toEqual({ pages: 1, size });
    const numbered = pageText(file)
      .split('\n')
      .map((l) => /^\s*(\d+)\s+\[ ?\]/.exec(l)?.[1])
      .filter(Boolean);
    expect(numbered).toEqual(Array.from({ length: rows }, (_, i) => String(i + 1)));
    expect(pageText(file)).not.toContain('Signature et cachet');
    execFileSync('pdftoppm', ['-r', '50', '-png', '-singlefile', file, join(OUT, `vierge-${o}`)]);
  }, 60_000);

  test('a record sheet with a PNG logo and a JPEG signature embedded', async () => {
    const structure: Structure = {
      ...defaultStructure(),
      nomOrganisme: 'Hôtel Le Fleuve',
      afficherLogo: true,
      logoDataUrl: dataUrl('logo.png', 'image/png'),
      apposerSignature: true,
      signatureDataUrl: dataUrl('logo.jpg', 'image/jpeg'),
      signataireTitre: 'M.',
      signataireNom: 'Okemba',
    };
    const doc = buildRecordSheet(rooms, records(rooms, 1)[0], 'Chambre hôtel', ctx('portrait', structure));
    const file = await write('fiche-images', doc);
    const images = run('pdfimages', '-list', file).split('\n').slice(2).filter((l) => l.trim());
    // PNG embedded as a flate image, JPEG kept as DCT: the logo and the signature.
    expect(images.map((l) => l.trim().split(/\s+/)[8]).sort()).toEqual(['image', 'jpeg']);
    const text = pageText(file);
    expect(text).toContain('CHAMBRE HÔTEL');
    expect(text).toContain('Réf. : CH-101-1');
    expect(text).toContain('Signature importée');
    expect(text).toContain('M. Okemba');
    execFileSync('pdftoppm', ['-r', '60', '-png', '-singlefile', file, join(OUT, 'fiche-images')]);
  }, 60_000);

  test('WebP images are handed to the converter, once per distinct image; everything else is kept', async () => {
    const seen: string[] = [];
    const footer = () => ({});
    const out = await withEmbeddableImages(
      { content: [{ image: 'data:image/webp;base64,AAA' }, { columns: [{ image: 'data:image/webp;base64,AAA' }, { image: 'data:image/png;base64,BBB' }] }], footer },
      async (u) => (seen.push(u), 'data:image/png;base64,CCC'),
    );
    expect(seen).toEqual(['data:image/webp;base64,AAA']);
    expect(out.content).toEqual([{ image: 'data:image/png;base64,CCC' }, { columns: [{ image: 'data:image/png;base64,CCC' }, { image: 'data:image/png;base64,BBB' }] }]);
    expect(out.footer).toBe(footer);
  });

  test('alignment preferences reach the PDF: a column set to the right moves its cells right', async () => {
    const xOf = async (name: string, prefs: ReturnType<typeof defaultTablePrefs>) => {
      const file = await write(name, buildListDocument(rooms, records(rooms, 2), 'Alignement', ctx('portrait'), prefs));
      const bbox = run('pdftotext', '-bbox', file, '-');
      return Number(/xMin="([\d.]+)"[^>]*>Climatisée</.exec(bbox)?.[1]);
    };
    const left = await xOf('alignement-defaut', defaultTablePrefs());
    const right = await xOf('alignement-droite', setColumnOverride(defaultTablePrefs(), 'categorie', { h: 'right' }));
    expect(right).toBeGreaterThan(left + 5);
  }, 60_000);
});
