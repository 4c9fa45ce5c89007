import { describe, expect, test } from 'vitest';
import { defaultStructure } from '../domain/identity';
import { buildPrintDocument, cellStyle, escapeHtml } from './printDocument';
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
  ] as const)('%s: %i mm page margin, %i px table text, one fixed footer', (o, m, f, label) => {
    const html = buildPrintDocument(doc({ orientation: o }));
    expect(html).toContain(`@page{size:A4 ${o};margin:${m}mm;}`);
    expect(html).toContain(`font-size:${f}px;table-layout:auto}`);
    expect(html).toContain('thead{display:table-header-group;}');
    expect(html).toContain('tr{page-break-inside:avoid;break-inside:avoid;}');
    expect(html.match(/class="ftr"/g)).toHaveLength(1);
    expect(html).toContain(`<div class="ftr"><span></span><span>${label} · Page 1 / 1</span></div>`);
    expect(html.startsWith('<!DOCTYPE html>\n<html lang="fr"><head><meta charset="utf-8">')).toBe(true);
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
