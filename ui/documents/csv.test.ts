import { execFileSync } from 'node:child_process';
import { describe, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import { computeFields } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { sortRecords } from '../workspace/listLogic';
import { csvExportText, csvFileName, csvRowToRecord, parseCsvLine, planCsvImport, splitCsvRecords, TakenReferences } from './csv';
import { runCsvImport } from './csvImport';

// Debian's interpreter: the csv module is in its standard library.
const PYTHON = '/usr/bin/python3';
const rooms = moduleById('module1') as ModuleDefinition;
const stays = moduleById('module2') as ModuleDefinition;

const exampleRooms = (): ModuleRecord[] =>
  rooms.exemples.map((ex, i) => ({ ...computeFields(rooms, ex), id: `ex-module1-${i + 1}`, op_uuid: '', version_enregistrement: 1, cree_le: '', modifie_le: '', est_exemple: true, est_formation: false }) as ModuleRecord);

/** Imports `text` into memory and returns the records as written. */
async function importText(def: ModuleDefinition, text: string): Promise<Record<string, unknown>[] | null> {
  const out: Record<string, unknown>[] = [];
  const n = await runCsvImport({ def, text, existing: [], write: async (r) => (out.push(r), true), now: new Date(2026, 11, 13, 10) });
  return n === null ? null : out;
}

describe('CSV export', () => {
  test('the four example rooms in the default order: 993 bytes, BOM, CRLF, no final line break', () => {
    const sorted = sortRecords(rooms, exampleRooms(), rooms.triDefaut.colonne, rooms.triDefaut.sens);
    const text = csvExportText(rooms, sorted);
    const bytes = new TextEncoder().encode(text);
    expect(bytes.length).toBe(993);
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(text.slice(1).split('\r\n')[0]).toBe(
      'N° chambre;Catégorie chambre;Étage / Aile;Équipements clés;Nombre de lits;Tarif passage;Tarif nuitée;Capacité valeur;Date contrôle;Disponibilité;Inventaire et notes',
    );
    expect(text.split('\r\n')).toHaveLength(5);
    expect(text.endsWith('\r\n')).toBe(false);
    expect(text).not.toMatch(/[^\r]\n/);
  });

  test.each([
    ['plain, commas unquoted', 'a, b', 'a, b'],
    ['semicolon', 'a;b', '"a;b"'],
    ['double quotes doubled', 'dit "oui"', '"dit ""oui"""'],
    ['line break', 'l1\nl2', '"l1\nl2"'],
    ['carriage return', 'l1\rl2', '"l1\rl2"'],
    ['number', 75000, '75000'],
    ['absent', undefined, ''],
  ])('cell: %s', (_, v, expected) => {
    expect(csvExportText({ ...rooms, champs: [{ cle: 'x', libelle: 'X', type: 'texte' }] }, [{ x: v }]).split('\r\n')[1]).toBe(expected);
  });

  test('file name: module id and the day with dashes', () => {
    expect(csvFileName('module1', new Date(2026, 11, 1))).toBe('module1-01-12-2026.csv');
  });
});

describe('CSV import', () => {
  test('records split with quote awareness: a quoted line break stays in its value', () => {
    expect(splitCsvRecords('a;b\r\n"x\r\ny";"z ""q"""\n\n  \r\nlast')).toEqual(['a;b', '"x\r\ny";"z ""q"""', 'last']);
    expect(parseCsvLine(' a ;"b;c" ; d"e;f"g ;', ';')).toEqual(['a', 'b;c', 'de;fg', '']);
    expect(parseCsvLine('', ',')).toEqual(['']);
  });

  test('export → import keeps ";", double quotes and line breaks, field for field', async () => {
    const tricky: ModuleRecord = { ...exampleRooms()[0], designation: 'x', equipements: 'Split; TV "Canal+"', observations: 'Ligne 1\nLigne 2 ; "fin"\r\nLigne 3' };
    const back = await importText(rooms, csvExportText(rooms, [tricky, exampleRooms()[1]]));
    expect(back).toHaveLength(2);
    for (const f of rooms.champs) expect(back?.[0][f.cle]).toEqual(tricky[f.cle]);
    expect(back?.[0].est_exemple).toBe(false);
  });

  test('an independent reader (Python csv, ";") reads the stored values back', () => {
    const rs = exampleRooms();
    rs[0] = { ...rs[0], observations: 'Deux\nlignes et "guillemets"; fin' } as ModuleRecord;
    const text = csvExportText(rooms, rs);
    const script = 'import csv,io,json,sys; print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.read(), newline=""), delimiter=";"))))';
    const rows = JSON.parse(execFileSync(PYTHON, ['-c', script], { input: text.slice(1), encoding: 'utf8' })) as string[][];
    expect(rows[0]).toEqual(rooms.champs.map((f) => f.libelle));
    expect(rows.slice(1)).toEqual(rs.map((r) => rooms.champs.map((f) => (r[f.cle] === undefined ? '' : String(r[f.cle])))));
  }, 30_000);

  test('comma-separated with key headers; whole numbers as typed; unknown columns ignored; computed recomputed', async () => {
    const text = 'numero_chambre,QUANTITE_STOCK,prix_unitaire,valeur_stock,inconnu\r\nCH-9,"2",25 000,1,zzz\nCH-10,,25 000 FCFA,,\nCH-11,x,"1,5",,';
    const back = await importText(rooms, text);
    expect(back?.map((r) => [r.numero_chambre, r.quantite_stock, r.prix_unitaire, r.valeur_stock])).toEqual([
      ['CH-9', 2, 25000, 50000],
      ['CH-10', 0, 25000, 0],
      ['CH-11', 0, 2, 0],
    ]);
    expect(back?.[0]).not.toHaveProperty('inconnu');
  });

  test('a stay without reference or date gets generated ones; no status stays without status', async () => {
    const back = await importText(stays, '\uFEFFNom du client;Statut séjour\nM. Test;\nMme Autre;En cours');
    expect(back?.[0].numero_fiche).toMatch(/^SEJ-2026-\d{4}$/);
    expect(back?.[1].numero_fiche).not.toBe(back?.[0].numero_fiche);
    expect(back?.[0].date_arrivee).toBe('13/12/2026');
    expect(back?.[0].statut).toBe('');
    expect(back?.[1].statut).toBe('En cours');
  });

  test('a header alone, or an empty file, has no data', async () => {
    expect(await importText(rooms, 'N° chambre;Tarif nuitée\r\n')).toBeNull();
    expect(await importText(rooms, '')).toBeNull();
    expect(planCsvImport(rooms, '\uFEFF')).toBeNull();
  });

  test('refused writes are not counted; progress ends at the row count', async () => {
    const progress: [number, number][] = [];
    const n = await runCsvImport({
      def: rooms,
      text: 'N° chambre\nA\nB\nC',
      existing: [],
      write: async (r) => r.numero_chambre !== 'B',
      onProgress: (i, t) => progress.push([i, t]),
    });
    expect(n).toBe(2);
    expect(progress.at(-1)).toEqual([3, 3]);
  });

  test('a generated reference never repeats an existing one', () => {
    const plan = planCsvImport(stays, 'Nom du client\nX') as NonNullable<ReturnType<typeof planCsvImport>>;
    const now = new Date(2026, 11, 13);
    const taken = new TakenReferences(stays, [{ numero_fiche: 'SEJ-2026-0000' }]);
    const first = csvRowToRecord(stays, plan, ['X'], taken, now);
    taken.add(first);
    const second = csvRowToRecord(stays, plan, ['X'], taken, now);
    expect(new Set([first.numero_fiche, second.numero_fiche, 'SEJ-2026-0000']).size).toBe(3);
    expect(new TakenReferences(stays, [{ numero_fiche: ' sej-2026-0007 ' }]).of('numero_fiche').size).toBe(1);
  });
});
