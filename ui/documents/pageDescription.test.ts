import { describe, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import { computeFields } from '../domain/records';
import { defaultStructure, type Structure } from '../domain/identity';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { buildBlankForm, buildListDocument, buildRecordSheet, listColumns } from './builders';
import { buildPageDescription, cellFontSize, cellPadding, gridLayout, verticalMargins, type PdfNode } from './pageDescription';
import { defaultTablePrefs, setCellOverride } from './presentation';
import type { Orientation } from './orientation';
import type { TableDocument } from './tableDocument';

const rooms = moduleById('module1') as ModuleDefinition;
const stays = moduleById('module2') as ModuleDefinition;

function rec(def: ModuleDefinition, i: number, over: Record<string, unknown> = {}): ModuleRecord {
  return { ...computeFields(def, { ...def.exemples[i], ...over }), id: `abcdef12-${i}`, op_uuid: 'x', version_enregistrement: 1, cree_le: '', modifie_le: '', est_exemple: false, est_formation: false } as ModuleRecord;
}
const ctx = (orientation: Orientation, structure: Structure = defaultStructure()) => ({ structure, dateDocument: '13/12/2026', orientation });
const doc = (over: Partial<TableDocument> = {}): TableDocument => ({ titre: 'Titre', dateDocument: '13/12/2026', structure: defaultStructure(), entetes: ['A'], lignes: [['1']], signable: true, ...over });
const nodes = (d: TableDocument) => buildPageDescription(d).content;
const tableOf = (d: TableDocument) => nodes(d).find((n) => 'table' in n) as PdfNode & { table: { body: PdfNode[][]; widths: string[]; headerRows: number; dontBreakRows: boolean }; fontSize: number };

describe('builders', () => {
  test('list columns: six in portrait, nine in landscape (next non-textarea fields in definition order)', () => {
    expect(listColumns(rooms, 'portrait')).toEqual(rooms.colonnes);
    expect(listColumns(rooms, 'landscape')).toEqual([...rooms.colonnes, 'equipements', 'quantite_stock', 'tarif_passage']);
    expect(cellFontSize('portrait', 6)).toBe(8.2);
    expect(cellFontSize('landscape', 9)).toBe(8);
  });

  test('a list of one record has its reference and no totals; two records total the amount columns', () => {
    const one = buildListDocument(rooms, [rec(rooms, 0)], 't', ctx('portrait'), defaultTablePrefs());
    expect(one.reference).toBe('CH-101');
    expect(one.ligneTotaux).toBeUndefined();
    const two = buildListDocument(rooms, [rec(rooms, 0), rec(rooms, 1, { prix_unitaire: 'n/a' })], 't', ctx('portrait'), defaultTablePrefs());
    expect(two.reference).toBeUndefined();
    expect(two.ligneTotaux).toEqual(['TOTAL (2)', '', '', '18 000 FCFA', '', '']);
    expect(two.lignes[1][3]).toBe('0 FCFA');
    expect(two.montants).toEqual([false, false, false, true, false, false]);
    expect(two.alignements).toEqual(['center', 'left', 'left', 'right', 'center', 'center']);
    expect(two.densiteTableau).toBe('normal');
  });

  test('a list without amount columns has no totals; presentations follow the preferences per record id', () => {
    const menage = moduleById('module4') as ModuleDefinition;
    const prefs = setCellOverride(defaultTablePrefs(), 'abcdef12-1', menage.colonnes[0], { v: 'bottom', pad: 'confort' });
    const d = buildListDocument(menage, [rec(menage, 0), rec(menage, 1)], 't', ctx('portrait'), prefs);
    expect(d.ligneTotaux).toBeUndefined();
    expect(d.alignementsCellules?.[1][0]).toEqual({ h: 'center', v: 'bottom', pad: 'confort' });
    expect(d.alignementsCellules?.[0][0]).toEqual({ h: 'center', v: 'middle', pad: 'normal' });
  });

  test('record sheet: portrait pairs, landscape side by side with an empty last pair', () => {
    const r = rec(rooms, 0, { observations: '' });
    const p = buildRecordSheet(rooms, r, 'Chambre hôtel', ctx('portrait'));
    expect(p.entetes).toEqual(['Rubrique', 'Information enregistrée']);
    expect(p.largeursColonnes).toEqual(['34%', '66%']);
    expect(p.lignes).toHaveLength(11);
    expect(p.lignes[6]).toEqual(['Tarif nuitée', '18 000 FCFA']);
    expect(p.lignes[10]).toEqual(['Inventaire et notes', '—']);
    expect(p.reference).toBe('CH-101');
    const l = buildRecordSheet(rooms, r, 'Chambre hôtel', ctx('landscape'));
    expect(l.lignes).toHaveLength(6);
    expect(l.lignes[0]).toEqual(['N° chambre', 'CH-101', 'Tarif nuitée', '18 000 FCFA']);
    expect(l.lignes[5]).toEqual(['Tarif passage', '7 000 FCFA', '', '']);
    expect(l.largeursColonnes).toEqual(['19%', '31%', '19%', '31%']);
    const noFirst = buildRecordSheet(rooms, { ...r, numero_chambre: undefined } as ModuleRecord, 't', ctx('portrait'));
    expect(noFirst.reference).toBe('abcdef12');
  });

  test.each([
    ['portrait', 8, 12, 8.2],
    ['landscape', 11, 10, 8],
  ] as const)('blank form in %s: %i columns, %i rows, font %d, no computed field', (o, cols, rows, font) => {
    const d = buildBlankForm(stays, ctx(o));
    expect(d.entetes).toHaveLength(cols);
    expect(d.entetes[0]).toBe('Repère');
    expect(d.entetes.slice(-2)).toEqual(['Reporté', 'Réf. app']);
    expect(d.lignes).toHaveLength(rows);
    expect(d.lignes[rows - 1]).toEqual([String(rows), ...Array(cols - 3).fill(''), '[ ]', '']);
    expect(d.entetes).not.toContain('Total séjour');
    expect(d.signable).toBe(false);
    expect(d.reference).toBeUndefined();
    expect(tableOf(d).fontSize).toBe(font);
    // Numbering and check columns narrow, the fields sharing the rest of the page.
    const widths = tableOf(d).table.widths.map((w) => Number.parseFloat(w));
    expect(widths[0]).toBe(6);
    expect(widths.slice(-2)).toEqual([8, 10]);
    expect(widths.reduce((a, b) => a + b, 0)).toBeCloseTo(100, 1);
  });

  test.each<[string, Orientation, string[]]>([
    ['cash desk, portrait: the amount stays, the last other fields make room', 'portrait', ['Réf. caisse', 'Date garde', 'Type mouvement', 'N° chambre', 'Montant']],
    ['cash desk, landscape', 'landscape', ['Réf. caisse', 'Date garde', 'Type mouvement', 'N° chambre', 'Libellé opération', 'Réceptionniste', 'Mode paiement', 'Montant']],
    ['stays, portrait: the two required money columns', 'portrait', ['N° fiche séjour', 'Date entrée', 'Date sortie', 'Tarif appliqué', 'Montant payé']],
    ['stays, landscape', 'landscape', ['N° fiche séjour', 'Date entrée', 'Date sortie', 'N° chambre', 'Nom du client', 'N° CNI / Passeport', 'Tarif appliqué', 'Montant payé']],
  ])('blank form keeps its money columns: %s', (name, o, fields) => {
    const def = moduleById(name.startsWith('cash') ? 'module5' : 'module2') as ModuleDefinition;
    const d = buildBlankForm(def, ctx(o));
    expect(d.entetes.slice(1, -2)).toEqual(fields);
  });
});

describe('page description', () => {
  test.each([
    ['portrait', 399, 140, 539, 9],
    ['landscape', 582, 204, 786, 8.5],
  ] as const)('%s: band %i + %i, rules across u, margins and default font', (o, blue, gold, u, font) => {
    const desc = buildPageDescription(doc({ orientation: o }));
    expect(desc.pageOrientation).toBe(o);
    expect(desc.pageMargins).toEqual([28, 28, 28, 42]);
    expect(desc.defaultStyle).toEqual({ font: 'Roboto', fontSize: font, color: '#111318' });
    const [band, , rule, title] = desc.content as { canvas: Record<string, unknown>[]; margin: number[] }[];
    expect(band.canvas.map((r) => [r.x, r.w, r.h, r.color])).toEqual([
      [0, blue, 5, '#1D3F91'],
      [blue, gold, 5, '#E8A808'],
    ]);
    expect(band.margin).toEqual([0, 0, 0, 10]);
    expect(rule.canvas.map((l) => [l.x2, l.y1, l.lineWidth, l.lineColor])).toEqual([
      [u, 0, 1.5, '#1D3F91'],
      [u, 3, 0.8, '#E8A808'],
    ]);
    expect(title).toMatchObject({ text: 'TITRE', fontSize: 13.5, bold: true, alignment: 'center', margin: [0, 0, 0, 12] });
  });

  test('header block: organisation lines, logo box only when shown, reference and date on the right', () => {
    const s = { ...defaultStructure(), nomOrganisme: 'Hôtel', niveaux: ['', 'Annexe'], mentionsDroite: 'Congo', afficherLogo: true, logoDataUrl: 'data:image/png;base64,AA' };
    const head = nodes(doc({ structure: s, reference: 'CH-1' }))[1] as { columns: PdfNode[]; columnGap: number };
    expect(head.columnGap).toBe(10);
    expect(head.columns[0]).toMatchObject({ text: 'Hôtel\nAnnexe', fontSize: 9.5, bold: true, color: '#1D3F91' });
    expect(head.columns[1]).toMatchObject({ width: 108, image: s.logoDataUrl, fit: [96, 54] });
    expect(head.columns[2]).toMatchObject({ text: 'Congo\nRéf. : CH-1\nDate : 13/12/2026', fontSize: 8.5, color: '#334155', alignment: 'right' });
    const noLogo = nodes(doc({ structure: { ...s, afficherLogo: false } }))[1] as { columns: PdfNode[] };
    expect(noLogo.columns[1]).toEqual({ width: 108, text: '' });
    expect(noLogo.columns[2].text).toBe('Congo\nDate : 13/12/2026');
  });

  test.each([
    ['portrait', 'compact', 3.5, 3],
    ['portrait', 'normal', 4.5, 4.8],
    ['portrait', 'confort', 7, 7.2],
    ['landscape', 'compact', 3.5, 3],
    ['landscape', 'normal', 5, 4.8],
    ['landscape', 'confort', 7.5, 7.2],
  ] as const)('padding %s %s: %d / %d', (o, d, h, v) => {
    expect(cellPadding(o, d)).toEqual({ h, v });
    const layout = tableOf(doc({ orientation: o, densiteTableau: d })).layout as ReturnType<typeof gridLayout>;
    expect([layout.paddingLeft(), layout.paddingRight(), layout.paddingTop(), layout.paddingBottom()]).toEqual([h, h, v, v]);
  });

  test.each([
    [4, 'portrait', 9],
    [5, 'portrait', 9],
    [6, 'portrait', 8.2],
    [0, 'portrait', 9],
    [7, 'landscape', 8.5],
    [8, 'landscape', 8],
  ] as const)('%i columns in %s: cell font %d', (k, o, size) => {
    expect(cellFontSize(o, k)).toBe(size);
  });

  test('grid: widths and colours of every line of a 3-column table with header, 2 rows and totals', () => {
    const t = tableOf(doc({ entetes: ['A', 'B', 'C'], lignes: [['1', '2', '3'], ['4', '5', '6']], ligneTotaux: ['TOTAL (2)', '', '9'] }));
    const layout = t.layout as ReturnType<typeof gridLayout>;
    const node = { table: t.table };
    expect([0, 1, 2, 3, 4].map((i) => layout.hLineWidth(i, node))).toEqual([0.9, 0.9, 0.65, 0.65, 0.9]);
    expect([0, 1, 2, 3, 4].map((i) => layout.hLineColor(i, node))).toEqual(['#64748B', '#94A3B8', '#94A3B8', '#94A3B8', '#64748B']);
    expect([0, 1, 2, 3].map((i) => layout.vLineWidth(i, node))).toEqual([0.9, 0.65, 0.65, 0.9]);
    expect([0, 1, 2, 3].map((i) => layout.vLineColor(i, node))).toEqual(['#64748B', '#94A3B8', '#94A3B8', '#64748B']);
    expect(t.table.headerRows).toBe(1);
    expect(t.table.dontBreakRows).toBe(true);
    expect(t.table.body[0][0]).toMatchObject({ bold: true, color: '#FFFFFF', fillColor: '#1D3F91', alignment: 'left' });
    expect(t.table.body[1][0].fillColor).toBeUndefined();
    expect(t.table.body[2][0].fillColor).toBe('#F8FAFC');
    expect(t.table.body[3][2]).toEqual({ text: '9', bold: true, fillColor: '#E4E7EC', alignment: 'left' });
  });

  test.each([
    [{ v: 'top', pad: 'normal' }, [0, 0, 0, 5]],
    [{ v: 'bottom', pad: 'compact' }, [0, 3, 0, 0]],
    [{ v: 'middle', pad: 'confort' }, [0, 4, 0, 4]],
    [{ v: 'middle', pad: 'normal' }, [0, 0, 0, 0]],
    [{ v: 'top', pad: 'confort' }, [0, 0, 0, 8]],
  ] as const)('vertical alignment %o → margins %o', (p, m) => {
    expect(verticalMargins(p)).toEqual(m);
  });

  test('alignment: cell presentation, else column alignment, else left; totals ignore the cell presentations', () => {
    const t = tableOf(
      doc({
        entetes: ['A', 'B'],
        lignes: [['1', '2']],
        ligneTotaux: ['T', '2'],
        alignements: [undefined as never, 'right'],
        alignementsEntetes: [{ h: 'center', v: 'top', pad: 'normal' }, undefined as never],
        alignementsCellules: [[{ h: 'right', v: 'bottom', pad: 'normal' }, undefined as never]],
      }),
    );
    expect(t.table.body[0].map((c) => [c.alignment, c.margin])).toEqual([
      ['center', [0, 0, 0, 5]],
      ['right', undefined],
    ]);
    expect(t.table.body[1].map((c) => [c.alignment, c.margin])).toEqual([
      ['right', [0, 5, 0, 0]],
      ['right', undefined],
    ]);
    expect(t.table.body[2].map((c) => c.alignment)).toEqual(['left', 'right']);
  });

  test('widths: given percentages only with one per header, otherwise from the content, never all shared', () => {
    expect(tableOf(doc({ entetes: ['A', 'B'], lignes: [], largeursColonnes: ['34%', '66%'] })).table.widths).toEqual(['34%', '66%']);
    const widths = tableOf(doc({ entetes: ['A', 'B', 'C'], lignes: [['x', 'un texte bien plus long que les autres', 'y']], largeursColonnes: ['34%', '66%'] })).table.widths as unknown as number[];
    expect(widths.every((w) => typeof w === 'number')).toBe(true);
    expect(widths[1]).toBeGreaterThan(widths[0] * 3);
  });

  test('signature defaults: blank city, "Le Responsable", empty space, no name line', () => {
    const s = { ...defaultStructure(), villeSignature: ' ', signataireFonction: '' };
    const sig = nodes(doc({ structure: s }))[5] as { columns: { width: unknown; stack: PdfNode[] }[]; margin: number[]; unbreakable: boolean };
    expect(sig.unbreakable).toBe(true);
    expect(sig.margin).toEqual([0, 22, 0, 0]);
    expect(sig.columns[1].width).toBe(240);
    expect(sig.columns[1].stack.map((n) => n.text)).toEqual(['Fait à ________, le 13/12/2026', 'Le Responsable', 'Signature et cachet']);
    expect(sig.columns[1].stack[2]).toMatchObject({ fontSize: 8, color: '#5A6070', margin: [0, 18, 0, 32] });
    expect(nodes(doc({ signable: false }))).toHaveLength(5);
  });

  test('signature with an imported stamp only, and the name line', () => {
    const s = { ...defaultStructure(), apposerCachet: true, cachetDataUrl: 'data:image/png;base64,AA', apposerSignature: true, signataireTitre: 'Mme', signataireNom: 'Ebodé' };
    const stack = (nodes(doc({ structure: s }))[5] as { columns: { stack: PdfNode[] }[] }).columns[1].stack;
    expect(stack[2]).toEqual({ columns: [{ width: '*', image: s.cachetDataUrl, fit: [72, 72], alignment: 'center' }], columnGap: 8, margin: [0, 2, 0, 6] });
    expect(stack[3]).toMatchObject({ text: 'Signature importée', fontSize: 7, italics: true, color: '#64748B' });
    expect(stack[4]).toMatchObject({ text: 'Mme Ebodé', bold: true, fontSize: 10, color: '#1D3F91' });
  });

  test('footer: empty left column, orientation and page count on the right', () => {
    const f = buildPageDescription(doc({ orientation: 'landscape' })).footer(2, 3) as { columns: PdfNode[]; margin: number[]; fontSize: number; color: string };
    expect(f).toMatchObject({ margin: [28, 8, 28, 16], fontSize: 7.5, color: '#5A6070' });
    expect(f.columns.map((c) => c.text)).toEqual(['', 'A4 Paysage · Page 2 sur 3']);
    expect(f.columns[1].alignment).toBe('right');
  });
});
