// The totals of a list document mean what the module screen means: its indicator cards.
import { describe, expect, test } from 'vitest';
import { formatMontant } from '../domain/amounts';
import { moduleById } from '../domain/catalogue';
import { defaultStructure } from '../domain/identity';
import { computeFields } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { listIndicators } from '../workspace/listLogic';
import { buildBlankForm, buildListDocument, buildRecordSheet } from './builders';
import { buildPageDescription } from './pageDescription';
import { buildPrintDocument } from './printDocument';
import { defaultTablePrefs } from './presentation';
import { TRAINING_MARK } from './tableDocument';

const cash = moduleById('module5') as ModuleDefinition;
const resas = moduleById('module3') as ModuleDefinition;
const rooms = moduleById('module1') as ModuleDefinition;

let n = 0;
function rec(def: ModuleDefinition, values: Record<string, unknown>, est_exemple = false): ModuleRecord {
  n++;
  return { ...computeFields(def, values), id: `r${n}`, op_uuid: '', version_enregistrement: 1, cree_le: '', modifie_le: '', est_exemple, est_formation: false } as ModuleRecord;
}
const move = (type: string, montant: number, est_exemple = false) => rec(cash, { reference_mvt: `CAI-${n}`, type_mouvement: type, montant_mvt: montant }, est_exemple);
const resa = (statut: string, attendu: number, verse: number) => rec(resas, { reference_resa: `RES-${n}`, statut, montant_attendu: attendu, montant_verse: verse });
const ctx = { structure: defaultStructure(), dateDocument: '13/12/2026', orientation: 'landscape' as const };
const F = (v: number) => formatMontant(v);

/** The totals row keyed by header, and the lines under the table. */
function totals(def: ModuleDefinition, records: ModuleRecord[]) {
  const d = buildListDocument(def, records, 'État', ctx, defaultTablePrefs());
  return { row: Object.fromEntries(d.entetes.map((h, i) => [h, d.ligneTotaux?.[i] ?? ''])), notes: d.notes ?? [] };
}

/** The module's cards over the same list, as the screen shows them. */
const cards = (def: ModuleDefinition, records: ModuleRecord[]) => listIndicators(def, records).filter((c) => c.estMontant).map((c) => `${c.libelle} : ${F(c.valeur)}`);

describe('list totals', () => {
  test.each<[string, ModuleRecord[], number, number, number]>([
    ['incoming and outgoing: the amount column totals the net', [move('Entrée', 118000), move('Sortie', 24000), move('Extra bar / petit-déj', 6500), move('Charge hôtel', 10000)], 124500, 34000, 90500],
    ['only incoming', [move('Entrée', 1000), move('Entrée', 2000)], 3000, 0, 3000],
    ['more going out than in', [move('Entrée', 1000), move('Sortie', 5000)], 1000, 5000, -4000],
    ['examples left out once a real movement is listed', [move('Entrée', 1000), move('Sortie', 500, true), move('Entrée', 9000, true)], 1000, 0, 1000],
  ])('cash desk: %s', (_name, records, incoming, outgoing, net) => {
    const t = totals(cash, records);
    expect(t.row.Montant).toBe(F(net));
    expect(t.row['Réf. caisse']).toBe(`TOTAL (${records.length})`);
    expect(t.notes).toEqual([`Total entrées : ${F(incoming)}`, `Total sorties : ${F(outgoing)}`, `Solde net : ${F(net)}`]);
    expect(t.notes).toEqual(cards(cash, records));
  });

  test('reservations: a cancelled booking counts in the rows but not in the sums', () => {
    const records = [resa('Confirmée', 75000, 25000), resa('Annulée', 35000, 15000), resa('En attente', 18000, 0)];
    const t = totals(resas, records);
    expect(t.row['Réf. réservation']).toBe('TOTAL (3)');
    expect(t.row['Montant prévu']).toBe(F(93000));
    expect(t.row["Reste à l'arrivée"]).toBe(F(68000));
    expect(t.notes).toEqual(cards(resas, records));
    expect(t.notes).toEqual([`Total encaissé : ${F(25000)}`, `Reste à recouvrer : ${F(68000)}`]);
  });

  test('the PDF and the print document carry the same totals and lines', () => {
    const records = [move('Entrée', 118000), move('Sortie', 24000)];
    const d = buildListDocument(cash, records, 'État', ctx, defaultTablePrefs());
    const html = buildPrintDocument(d);
    // Drawn with non-breaking spaces: an amount never ends a line between its digit groups.
    const whole = (t: string) => t.replace(/ (?=\d|[A-Z])/g, '\u00A0');
    expect(html).toContain(`<strong>${whole(F(94000))}</strong>`);
    expect(html).toContain(`<p class="note">Solde net : ${F(94000)}</p>`);
    const flat = JSON.stringify(buildPageDescription(d).content);
    expect(flat).toContain(JSON.stringify(whole(F(94000))));
    expect(flat).toContain(JSON.stringify(`Total entrées : ${F(118000)}`));
  });
});

describe('training documents', () => {
  test.each([
    ['list', () => buildListDocument(rooms, [rec(rooms, rooms.exemples[0]), rec(rooms, rooms.exemples[1])], 'État', { ...ctx, training: true }, defaultTablePrefs())],
    ['record sheet', () => buildRecordSheet(rooms, rec(rooms, rooms.exemples[0]), 'Chambre', { ...ctx, training: true })],
    ['blank form', () => buildBlankForm(rooms, { ...ctx, training: true })],
  ])('%s: marked across the pages, no signature or stamp in the PDF or the print', (_name, build) => {
    const structure = { ...defaultStructure(), apposerSignature: true, signatureDataUrl: 'data:image/png;base64,AA', apposerCachet: true, cachetDataUrl: 'data:image/png;base64,BB' };
    const d = { ...build(), structure };
    expect(d.filigrane).toBe(TRAINING_MARK);
    const desc = buildPageDescription(d);
    expect(desc.watermark).toMatchObject({ text: 'FORMATION — DONNÉES FICTIVES' });
    expect(JSON.stringify(desc.content)).not.toMatch(/Signature|data:image\/png;base64,(AA|BB)/);
    const html = buildPrintDocument(d);
    expect(html).toContain('<div class="wm" aria-hidden="true">FORMATION — DONNÉES FICTIVES</div>');
    expect(html).not.toMatch(/class="sign"|base64,(AA|BB)/);
  });

  test('the same document outside training: signed, unmarked', () => {
    const d = buildRecordSheet(rooms, rec(rooms, rooms.exemples[0]), 'Chambre', ctx);
    expect(d.filigrane).toBeUndefined();
    expect(d.signable).toBe(true);
    expect(buildPageDescription(d).watermark).toBeUndefined();
    expect(buildPrintDocument(d)).toContain('class="sign"');
  });
});
