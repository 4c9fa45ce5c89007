import { describe, expect, test } from 'vitest';
import { defaultStructure } from '../domain/identity';
import { buildPrintDocument, cellStyle, cssString, escapeHtml } from './printDocument';
import type { TableDocument } from './tableDocument';

const doc = (over: Partial<TableDocument> = {}): TableDocument => ({
  titre: 'Titre',
  dateDocument: '13/12/2026',
  structure: defaultStructure(),
  entetes: ['A', 'B'],
  lignes: [['1', '2']],
  signable: true,
  ...over,
});

describe('print document', () => {
  test('escaping: & < > and the double quote, not the apostrophe', () => {
    expect(escapeHtml(`a&b <i>"l'eau"</i>`)).toBe('a&amp;b &lt;i&gt;&quot;l\'eau&quot;&lt;/i&gt;');
  });

  test('every text from the document and the organisation is escaped; data URLs go in unchanged', () => {
    const png = 'data:image/png;base64,iVBOR+/=';
    const s = { ...defaultStructure(), nomOrganisme: 'A&B <Hôtel>', mentionsDroite: 'x<y', villeSignature: '<Pointe>', signataireFonction: 'Chef & co', signataireTitre: '"M."', signataireNom: "N'Guessan", afficherLogo: true, logoDataUrl: png };
    const html = buildPrintDocument(doc({ titre: 'État <&> « 1 »', reference: 'R<1>', entetes: ['<A>', 'B'], lignes: [['<b>x</b>', '&']], ligneTotaux: ['TOTAL <2>', ''], structure: s }));
    expect(html).toContain('<title>État &lt;&amp;&gt; « 1 »</title>');
    expect(html).toContain('<h1>État &lt;&amp;&gt; « 1 »</h1>');
    expect(html).toContain('<div class="org">A&amp;B &lt;Hôtel&gt;</div>');
    // The name is in the footer's CSS string too, where it cannot close the style element.
    expect(html.split('</style>')).toHaveLength(2);
    expect(html).toContain('<div class="meta">x&lt;y\nRéf. : R&lt;1&gt;\nDate : 13/12/2026</div>');
    expect(html).toContain('>&lt;A&gt;</th>');
    expect(html).toContain('>&lt;b&gt;x&lt;/b&gt;</td>');
    expect(html).toContain('<strong>TOTAL &lt;2&gt;</strong>');
    expect(html).toContain('Fait à &lt;Pointe&gt;, le 13/12/2026');
    expect(html).toContain('Chef &amp; co');
    expect(html).toContain("&quot;M.&quot; N'Guessan");
    expect(html).toContain(`<img src="${png}" alt="Logo" style="max-height:54px;max-width:110px;object-fit:contain">`);
    expect(html).not.toMatch(/<(b|A|Hôtel|Pointe)>/);
  });

  test.each([
    ['portrait', 12, 12, 'A4 Portrait'],
    ['landscape', 10, 11, 'A4 Paysage'],
  ] as const)('%s: %i mm page margin, %i px table text, a numbered footer on every page', (o, m, f, label) => {
    const html = buildPrintDocument(doc({ orientation: o, structure: { ...defaultStructure(), nomOrganisme: 'Hôtel du Fleuve' } }));
    expect(html).toContain(`@page{size:A4 ${o};margin:${m}mm;@bottom-left{content:"Hôtel du Fleuve";`);
    expect(html).toContain(`@bottom-right{content:"${label} · Page " counter(page) " / " counter(pages);`);
    expect(html).toContain(`font-size:${f}px;table-layout:fixed}`);
    expect(html).toContain('thead{display:table-header-group;}');
    expect(html).toContain('tr{page-break-inside:avoid;break-inside:avoid;}');
    expect(html).not.toContain('Page 1 / 1');
    expect(html.startsWith('<!DOCTYPE html>\n<html lang="fr"><head><meta charset="utf-8">')).toBe(true);
  });

  test.each([
    ['plain', 'Hôtel', '"Hôtel"'],
    ['quote and backslash', 'Le "Palmier" \\ 2', '"Le \\22 Palmier\\22  \\5C  2"'],
    ['a closing style tag', '</style><script>', '"\\3C /style\\3E \\3C script\\3E "'],
    ['line breaks', 'a\nb', '"a b"'],
  ])('CSS string: %s', (_name, text, expected) => {
    expect(cssString(text)).toBe(expected);
  });

  test('the organisation lines of the PDF; long words may wrap, amounts may not', () => {
    const s = { ...defaultStructure(), nomOrganisme: 'Hôtel', niveaux: ['', 'Annexe du port', 'RCCM 123'] };
    const html = buildPrintDocument(doc({ structure: s, entetes: ['Réf.', 'Montant'], lignes: [['MP240612.1532.A12345', '25\u00A0000\u00A0FCFA']], montants: [false, true] }));
    expect(html).toContain('<div class="hdr"><div><div class="org">Hôtel</div><div class="lvl">Annexe du port</div><div class="lvl">RCCM 123</div></div>');
    expect(html).toContain('tbody td{padding:6px 7px;border:0.75pt solid #94A3B8;overflow-wrap:anywhere;word-break:normal}');
    expect(html).toContain('td.m{white-space:nowrap;overflow-wrap:normal}');
    expect(html).toMatch(/<td style="[^"]*">MP240612\.1532\.A12345<\/td><td class="m" style/);
  });

  test('column widths: those of the document, else from the content, adding up to the table', () => {
    expect(buildPrintDocument(doc({ largeursColonnes: ['34%', '66%'] }))).toContain('<colgroup><col style="width:34%"><col style="width:66%"></colgroup>');
    const amounts = buildPrintDocument(doc({ entetes: ['Réf.', 'Libellé', 'Montant'], lignes: [['CAI-1', 'Paiement '.repeat(30), '1\u00A0250\u00A0000\u00A0FCFA']], montants: [false, false, true] }));
    const widths = [...amounts.matchAll(/<col style="width:([\d.]+)%">/g)].map((m) => Number(m[1]));
    expect(widths).toHaveLength(3);
    expect(widths.reduce((a, b) => a + b, 0)).toBeCloseTo(100, 0);
    expect(widths[1]).toBeGreaterThan(widths[2]);
    expect(widths[2]).toBeGreaterThan(widths[0] / 2);
  });

  test('cell styles: presentation, else column alignment, else left; padding of the cell, else of the density', () => {
    expect(cellStyle({ h: 'right', v: 'top', pad: 'compact' }, 'center', 'confort')).toBe('text-align:right;vertical-align:top;padding:6px 9px');
    expect(cellStyle(undefined, 'center', 'confort')).toBe('text-align:center;vertical-align:middle;padding:14px 16px');
    expect(cellStyle(undefined, undefined, undefined)).toBe('text-align:left;vertical-align:middle;padding:10px 12px');
  });

  test('totals in a body of their own, in bold; no totals, no signature when not signable', () => {
    const html = buildPrintDocument(doc({ ligneTotaux: ['TOTAL (2)', '9'], alignements: ['left', 'right'], densiteTableau: 'compact' }));
    expect(html).toContain('<tbody><tr class="tot"><td style="text-align:left;vertical-align:middle;padding:6px 9px"><strong>TOTAL (2)</strong></td><td style="text-align:right;vertical-align:middle;padding:6px 9px"><strong>9</strong></td></tr></tbody>');
    const plain = buildPrintDocument(doc({ signable: false }));
    expect(plain).not.toContain('class="tot"');
    expect(plain).not.toContain('class="sign"');
  });

  test('signature block: defaults, or imported images with their caption', () => {
    const html = buildPrintDocument(doc({ structure: { ...defaultStructure(), villeSignature: '', signataireFonction: '' } }));
    expect(html).toContain('<div class="sign"><div>Fait à ________, le 13/12/2026</div><div style="font-weight:700;margin-top:4px">Le Responsable</div><div style="margin:26px 0 34px;color:#64748B;font-size:11px">Signature et cachet</div></div>');
    const jpg = 'data:image/jpeg;base64,/9j/';
    const withStamp = buildPrintDocument(doc({ structure: { ...defaultStructure(), apposerCachet: true, cachetDataUrl: jpg, apposerSignature: true } }));
    expect(withStamp).toContain(`<div style="display:flex;align-items:center;justify-content:center;gap:12px;margin:8px 0"><img src="${jpg}" alt="Cachet" style="max-height:76px;max-width:76px;object-fit:contain"></div><div style="font-size:10px;color:#64748B;font-style:italic">Signature importée</div>`);
  });
});
