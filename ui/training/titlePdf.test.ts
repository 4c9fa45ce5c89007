import { describe, expect, test } from 'vitest';
import { diplomaRequest, issueDiploma, titleTexts, type TitleRequest } from './titles';
import { titlePage, type PdfNode } from './titlePdf';

const images = { logo: 'data:image/png;base64,TE9HTw==' };
const cert: TitleRequest = {
  typeTitre: 'certificat',
  moduleNom: 'Chambres et tarifs',
  note: 16,
  dateReussite: '02/11/2026',
  dateDelivrance: '02/11/2026',
  reference: 'CERT-NRV-MODULE1-6452',
  apprenant: 'Awa Mbemba',
};

/** Every text run of the description, in order. */
function texts(node: unknown): string[] {
  if (Array.isArray(node)) return node.flatMap(texts);
  if (!node || typeof node !== 'object') return [];
  const n = node as PdfNode;
  return [...(typeof n.text === 'string' ? [n.text] : []), ...Object.values(n).flatMap((v) => (typeof v === 'object' ? texts(v) : []))];
}

describe('certificate page description', () => {
  test('A4 portrait, the statement, the learner and the reference in header, table and footer', () => {
    const page = titlePage(cert, images);
    expect([page.pageSize, page.pageOrientation, page.pageMargins]).toEqual(['A4', 'portrait', [36, 32, 36, 40]]);
    expect(page.info.title).toBe('Certificat-ORVELA-CERT-NRV-MODULE1-6452.pdf');
    const all = texts(page.content);
    expect(all).toContain(titleTexts(cert).declarationPdf);
    expect(all).toContain('Awa Mbemba');
    expect(all).toContain('Réf. : CERT-NRV-MODULE1-6452');
    expect(all).toContain('Chambres et tarifs — Note 16/20');
    expect(all).toContain('Fait à Brazzaville, le 02/11/2026');
    expect(texts(page.footer(1, 1))).toContain('Réf. CERT-NRV-MODULE1-6452 · Page 1 / 1');
    // The band and the rules span the usable width exactly.
    const [band, , rule] = page.content as { canvas: { w?: number; x2?: number }[] }[];
    expect(band.canvas.reduce((s, r) => s + (r.w ?? 0), 0)).toBe(523);
    expect(rule.canvas.map((l) => l.x2)).toEqual([523, 523]);
    // The signatory's block never splits across pages and holds no image: a training title is
    // neither signed nor stamped; the logo is the page's only image.
    const sig = page.content[page.content.length - 1];
    expect(sig.unbreakable).toBe(true);
    expect(JSON.stringify(sig)).not.toContain('"image"');
    expect(JSON.stringify(page.content).match(/"image"/g)).toHaveLength(1);
    expect(page.watermark).toMatchObject({ text: 'FORMATION — DONNÉES FICTIVES' });
  });

  test('diploma rows name the whole course', () => {
    const d = diplomaRequest('Awa Mbemba', issueDiploma('awa', '21/11/2026', new Date(1_700_000_001_234)));
    const all = texts(titlePage(d, images).content);
    expect(all).toContain('DIPLÔME OFFICIEL ORVELA DE FIN DE FORMATION');
    expect(all).toContain('Intégralité des 5 modules métier');
    expect(all).not.toContain('Module validé');
  });
});
