// Certificates and diplomas as an independent reader sees them: poppler-utils on files written by
// the real PDF writer with the issuer's real images. Files and a rendered page are kept under
// test-results/documents/ to be looked at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, test } from 'vitest';
import { renderPdf } from '../documents/pdfWriter';
import { titlePage, type TitleImages } from './titlePdf';
import { diplomaRequest, issueDiploma, titleTexts, type TitleRequest } from './titles';

const OUT = join(process.cwd(), 'test-results', 'documents');
const run = (cmd: string, ...args: string[]): string => execFileSync(cmd, args, { encoding: 'utf8' });
const png = (name: string) => `data:image/png;base64,${readFileSync(join(process.cwd(), 'public', 'medias', 'logos', name)).toString('base64')}`;
const images: TitleImages = { logo: png('orvela-emetteur.png') };
/** The page's words in reading order, whitespace (line breaks of the wrapped statement) collapsed. */
const words = (file: string) => run('pdftotext', file, '-').replace(/\s+/g, ' ');

async function write(request: TitleRequest): Promise<string> {
  const file = join(OUT, titleTexts(request).nomFichier);
  writeFileSync(file, await renderPdf(titlePage(request, images)));
  return file;
}

beforeAll(() => mkdirSync(OUT, { recursive: true }));

describe('titles read back by poppler', () => {
  test('certificate: one A4 portrait page, Roboto embedded, statement, learner, reference', async () => {
    const request: TitleRequest = {
      typeTitre: 'certificat',
      moduleNom: 'Séjours, passages et registre',
      note: 16,
      dateReussite: '02/11/2026',
      dateDelivrance: '02/11/2026',
      reference: 'CERT-NRV-MODULE2-6452',
      apprenant: 'Awa Mbemba-Ngoma',
    };
    const file = await write(request);
    expect(file.endsWith('/Certificat-ORVELA-CERT-NRV-MODULE2-6452.pdf')).toBe(true);
    const info = run('pdfinfo', file);
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    expect(info).toMatch(/Title:\s+Certificat-ORVELA-CERT-NRV-MODULE2-6452\.pdf/);
    const fonts = run('pdffonts', file);
    for (const face of ['Roboto-Regular', 'Roboto-Medium', 'Roboto-Italic']) expect(fonts).toMatch(new RegExp(`\\+${face}\\s+CID TrueType\\s+Identity-H\\s+yes`));
    const text = words(file);
    expect(text).toContain(titleTexts(request).declarationPdf);
    expect(text).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(text).toContain('Décerné à Awa Mbemba-Ngoma');
    expect(text).toContain('Réf. : CERT-NRV-MODULE2-6452');
    expect(text).toContain('Séjours, passages et registre — Note 16/20');
    expect(text).toContain('Réf. CERT-NRV-MODULE2-6452 · Page 1 / 1');
    // A training title: marked across its page, the logo its only image (no signature, no stamp).
    expect(run('pdftotext', '-raw', file, '-')).toContain('FORMATION — DONNÉES FICTIVES');
    const images = run('pdfimages', '-list', file).trim().split('\n').slice(2).map((l) => l.trim().split(/\s+/));
    expect(images.filter((cols) => cols[2] === 'image').map((cols) => `${cols[3]}x${cols[4]}`)).toEqual(['292x147']);
    expect(text).toContain('Titre de formation, sans signature ni cachet');
    run('pdftoppm', '-png', '-r', '60', '-singlefile', file, join(OUT, 'certificat-page'));
  }, 60_000);

  test('diploma: its statement, a DIPL reference and its file name; a learner named with ɛ and ɔ', async () => {
    const request = diplomaRequest('Awa Mbemba-Ngoma', issueDiploma('awa', '20/11/2026', new Date(1_765_000_004_321)));
    const file = await write(request);
    expect(file.endsWith('/Diplome-ORVELA-DIPL-NRV-4321.pdf')).toBe(true);
    expect(run('pdfinfo', file)).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    const text = words(file);
    expect(text).toContain(titleTexts(request).declarationPdf);
    expect(text).toContain('DIPLÔME OFFICIEL ORVELA DE FIN DE FORMATION');
    expect(text).toContain('Réf. : DIPL-NRV-4321');
    expect(text).toContain('Parcours validé Intégralité des 5 modules métier');
    expect(text).toContain('Date de réussite / Date de délivrance 20/11/2026 / 20/11/2026');
    const named = await write({ ...request, apprenant: 'Ɛkɔ Ŋgɔmɛ', reference: 'DIPL-NRV-0001' });
    expect(words(named)).toContain('Décerné à Ɛkɔ Ŋgɔmɛ');
    expect(run('pdffonts', named)).toMatch(/\+DejaVuSans-Bold\s+CID TrueType\s+Identity-H\s+yes/);
  }, 60_000);
});
