import { beforeEach, describe, expect, test } from 'vitest';
import { moduleById, MODULES } from '../domain/catalogue';
import type { ModuleDefinition } from '../domain/types';
import { openDb, TABLE_META } from '../store/db';
import { readTable, upsertRecord } from '../store/records';
import { closedDayRefusal } from '../store/source';
import { freshDatabase } from '../store/testing';
import { confirmCsvImport, importedMessage, prepareCsvImport, previewSummary, type ImportContext } from './csvImport';
import { MALFORMED_QUOTE } from './csvParse';

const rooms = moduleById('module1') as ModuleDefinition;
const cash = moduleById('module5') as ModuleDefinition;
const DUPLICATE = 'Ce numéro de chambre existe déjà.';
const bytes = (text: string) => new TextEncoder().encode(text);
const ctx = (def: ModuleDefinition): ImportContext => ({ def, user: 'gerant', training: false, existing: [], now: new Date(2026, 11, 13) });

beforeEach(freshDatabase);

describe('messages', () => {
  test.each<[number, { ligne: number; raison: string }[], string]>([
    [12, [{ ligne: 7, raison: 'guillemet non refermé' }], '12 lignes prêtes, 1 refusée : ligne 7 : guillemet non refermé'],
    [1, [], '1 ligne prête, 0 refusée.'],
    [0, [1, 2, 3, 4].map((ligne) => ({ ligne, raison: 'x' })), '0 ligne prête, 4 refusées : ligne 1 : x ; ligne 2 : x ; ligne 3 : x ; …'],
  ])('preview of %d ready rows', (ready, refused, text) => {
    expect(previewSummary(ready, refused)).toBe(text);
  });

  test('after the write: rows read, written and refused', () => {
    expect(importedMessage(13, 12, [{ ligne: 4, raison: 'x' }])).toBe('Import CSV terminé : 13 lignes lues, 12 écrites, 1 refusée. ligne 4 : x');
    expect(importedMessage(1, 1, [])).toBe('Import CSV terminé : 1 ligne lue, 1 écrite, 0 refusée.');
  });
});

describe('preview, then one write', () => {
  const file = 'N° chambre;Tarif nuitée\nCH-301;25 000\nCH-101;18 000\nCH-302;"12 000\nCH-303;9 000 FCFA';

  test('the preview sees the file’s faults and the table’s, and writes nothing', async () => {
    await upsertRecord(rooms.table, { numero_chambre: 'CH-101' }, 'proprietaire');
    const r = await prepareCsvImport(bytes(file), ctx(rooms));
    if (!r.ok) throw new Error(r.message);
    expect(r.prepared.plan.lues).toBe(4);
    expect(r.prepared.pretes.map((x) => x.ligne)).toEqual([2, 5]);
    expect(r.prepared.refusees).toEqual([
      { ligne: 3, raison: `${DUPLICATE} (« CH-101 »)` },
      { ligne: 4, raison: MALFORMED_QUOTE },
    ]);
    expect((await readTable(rooms.table)).length).toBe(1);
  });

  test.each<[string, boolean, string[], string]>([
    ['by default a refused row stops everything', false, ['CH-101'], 'Import CSV annulé, aucune ligne écrite : 4 lignes lues, 2 refusées : '],
    ['writing only the ready rows, as chosen', true, ['CH-101', 'CH-301', 'CH-303'], 'Import CSV terminé : 4 lignes lues, 2 écrites, 2 refusées. ligne 3 : '],
  ])('%s', async (_name, partiel, numbers, start) => {
    await upsertRecord(rooms.table, { numero_chambre: 'CH-101' }, 'proprietaire');
    const r = await prepareCsvImport(bytes(file), ctx(rooms));
    if (!r.ok) throw new Error(r.message);
    const out = await confirmCsvImport(r.prepared, ctx(rooms), partiel);
    expect(out.message.startsWith(start)).toBe(true);
    expect((await readTable(rooms.table)).map((x) => x.numero_chambre).sort()).toEqual(numbers);
    expect(out.written).toBe(numbers.length - 1);
  });

  test('a row that became a duplicate after the preview stops the write (checked again in the transaction)', async () => {
    const r = await prepareCsvImport(bytes('N° chambre\nCH-301\nCH-302'), ctx(rooms));
    if (!r.ok) throw new Error(r.message);
    expect(r.prepared.refusees).toEqual([]);
    await upsertRecord(rooms.table, { numero_chambre: 'CH-302' }, 'proprietaire');
    const out = await confirmCsvImport(r.prepared, ctx(rooms));
    expect(out.message).toBe(`Import CSV annulé, aucune ligne écrite : 2 lignes lues, 1 refusée : ligne 3 : ${DUPLICATE} (« CH-302 »)`);
    expect((await readTable(rooms.table)).map((x) => x.numero_chambre)).toEqual(['CH-302']);
  });

  test.each(['sejours_passages', 'reservations_hotel'])('%s naming a room the hotel does not have: refused in the preview as the form refuses it', async (table) => {
    const def = MODULES.find((m) => m.table === table) as ModuleDefinition;
    await upsertRecord(rooms.table, { numero_chambre: 'CH-101' }, 'proprietaire');
    await upsertRecord(rooms.table, { numero_chambre: 'CH-102' }, 'proprietaire');
    const r = await prepareCsvImport(bytes('N° chambre;Nom du client\nch-101;Awa\n101;Kofi\nSuite;Léa'), ctx(def));
    if (!r.ok) throw new Error(r.message);
    expect(r.prepared.refusees).toEqual([
      { ligne: 3, raison: "La chambre « 101 » n'existe pas dans Chambres et tarifs. Vouliez-vous dire CH-101 ? Chambres : CH-101, CH-102." },
      { ligne: 4, raison: "La chambre « Suite » n'existe pas dans Chambres et tarifs. Chambres : CH-101, CH-102." },
    ]);
    expect(r.prepared.pretes.map((x) => x.ligne)).toEqual([2]);
    const out = await confirmCsvImport(r.prepared, ctx(def), true);
    expect((await readTable(table)).map((x) => x.numero_chambre)).toEqual(['ch-101']);
    expect(out.written).toBe(1);
  });

  test('a movement on a closed cash day is refused in the preview', async () => {
    await (await openDb()).put(TABLE_META, { cle: 'clotures_caisse', valeur: [{ jour: '28/11/2026' }] });
    const r = await prepareCsvImport(bytes('Date garde;Type mouvement;Montant\n28/11/26;Sortie;-2 000\n29/11/2026;Entrée;1 000'), ctx(cash));
    if (!r.ok) throw new Error(r.message);
    expect(r.prepared.refusees).toEqual([{ ligne: 2, raison: closedDayRefusal('28/11/2026') }]);
    expect(r.prepared.pretes.map((x) => x.values.montant_mvt)).toEqual([1000]);
  });
});
