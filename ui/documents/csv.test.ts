import { execFileSync } from 'node:child_process';
import { describe, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import { negativeMessage } from '../domain/checks';
import { DATE_FORMAT_MESSAGE, dateMissingMessage, DATE_MONTH_MESSAGE } from '../domain/dates';
import { computeFields } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { sortRecords } from '../workspace/listLogic';
import { csvCell, csvExportText, csvFileName, CSV_EMPTY } from './csv';
import { noColumnMessage, planCsvImport, TakenReferences, type ImportPlan } from './csvPlan';
import { MALFORMED_QUOTE } from './csvParse';
import { readDateText } from './csvValues';

// Debian's interpreter: the csv module is in its standard library.
const PYTHON = '/usr/bin/python3';
const rooms = moduleById('module1') as ModuleDefinition;
const stays = moduleById('module2') as ModuleDefinition;
const resas = moduleById('module3') as ModuleDefinition;
const cash = moduleById('module5') as ModuleDefinition;
const NOW = new Date(2026, 11, 13, 10);

const exampleRooms = (): ModuleRecord[] =>
  rooms.exemples.map((ex, i) => ({ ...computeFields(rooms, ex), id: `ex-module1-${i + 1}`, op_uuid: '', version_enregistrement: 1, cree_le: '', modifie_le: '', est_exemple: true, est_formation: false }) as ModuleRecord);

function plan(def: ModuleDefinition, text: string, existing: Record<string, unknown>[] = []): ImportPlan {
  const out = planCsvImport(def, text, existing, NOW);
  if (!out.ok) throw new Error(out.message);
  return out.plan;
}

const pythonRows = (text: string): string[][] =>
  JSON.parse(
    execFileSync(PYTHON, ['-c', 'import csv,io,json,sys; print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.read(), newline=""), delimiter=";"))))'], {
      input: text.replace(/^\uFEFF/, ''),
      encoding: 'utf8',
    }),
  ) as string[][];

describe('CSV export', () => {
  test('the example rooms: BOM, the labels as header, CRLF between lines, none after the last', () => {
    const sorted = sortRecords(rooms, exampleRooms(), rooms.triDefaut.colonne, rooms.triDefaut.sens);
    const text = csvExportText(rooms, sorted);
    expect([...new TextEncoder().encode(text).slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(text.slice(1).split('\r\n')[0]).toBe(
      'N° chambre;Catégorie chambre;Étage / Aile;Équipements clés;Nombre de lits;Tarif passage;Tarif nuitée;Capacité valeur;Date contrôle;Disponibilité;Inventaire et notes',
    );
    expect(text.split('\r\n')).toHaveLength(5);
    expect(text.endsWith('\r\n')).toBe(false);
    // Amounts are plain numbers; the list of equipment holds commas, so it is quoted.
    expect(text.split('\r\n')[1]).toBe(
      'CH-101;Climatisée Confort;1er Étage;"Split, TV Canal+, Wi-Fi, eau chaude, grand lit";1;7000;18000;18000;29/11/2026;Libre & prête;"Télécommandes TV et clim vérifiées, 2 serviettes propres disposées."',
    );
  });

  test.each<[string, unknown, boolean, string]>([
    ['plain text', 'Chambre calme', false, 'Chambre calme'],
    ['a comma', 'a, b', false, '"a, b"'],
    ['a tab inside', 'a\tb', false, '"a\tb"'],
    ['a semicolon', 'a;b', false, '"a;b"'],
    ['double quotes doubled', 'dit "oui"', false, '"dit ""oui"""'],
    ['a line break', 'l1\nl2', false, '"l1\nl2"'],
    ['a formula', '=1+1', false, `"'=1+1"`],
    ['a phone number', '+242 06 641 90 27', false, `"'+242 06 641 90 27"`],
    ['text starting with a minus', '-10 % fidélité', false, `"'-10 % fidélité"`],
    ['an at sign', '@SOMME(A1)', false, `"'@SOMME(A1)"`],
    ['a leading tab', '\tx', false, `"'\tx"`],
    ['a leading carriage return', '\rx', false, `"'\rx"`],
    ['a leading line feed', '\nx', false, `"'\nx"`],
    ['a formula holding quotes', '=LIEN_HYPERTEXTE("x")', false, `"'=LIEN_HYPERTEXTE(""x"")"`],
    ['an equals sign further in', 'a=b', false, 'a=b'],
    ['a negative number', -5000, true, '-5000'],
    ['a number', 75000, true, '75000'],
    ['a number kept as text in a number field', '-3000', true, '-3000'],
    ['absent', undefined, false, ''],
  ])('cell: %s', (_name, value, numeric, expected) => {
    expect(csvCell(value, numeric)).toBe(expected);
  });

  test('Python’s csv reads every protected cell as one value with the apostrophe in front', () => {
    const records = [{ ...exampleRooms()[0], equipements: '=2+3', observations: '+242 06 641 90 27, "bis"\nfin' }] as ModuleRecord[];
    const rows = pythonRows(csvExportText(rooms, records));
    expect(rows).toHaveLength(2);
    expect(rows[1][3]).toBe("'=2+3");
    expect(rows[1][10]).toBe(`'+242 06 641 90 27, "bis"\nfin`);
    expect(rows[1][6]).toBe('18000');
  }, 30_000);

  test('file names: the day and the time; two exports of one second do not share a name', () => {
    const at = new Date(2026, 11, 1, 14, 5, 9);
    expect(csvFileName('module1', at)).toBe('module1-01-12-2026-14h05m09.csv');
    expect(csvFileName('module1', at)).toBe('module1-01-12-2026-14h05m09-2.csv');
    expect(csvFileName('module1', new Date(2026, 11, 1, 14, 5, 10))).toBe('module1-01-12-2026-14h05m10.csv');
  });
});

describe('CSV import: reading the rows', () => {
  test('export → import gives the same values, formula-like text without our apostrophe', () => {
    const tricky = { ...exampleRooms()[0], equipements: 'Split; TV "Canal+", =clim', observations: '-Ligne 1\nLigne 2 ; "fin"\r\n@Ligne 3', categorie: '+ Confort' } as ModuleRecord;
    const back = plan(rooms, csvExportText(rooms, [tricky, exampleRooms()[1]]));
    expect(back.refusees).toEqual([]);
    expect(back.pretes).toHaveLength(2);
    for (const f of rooms.champs) expect(back.pretes[0].values[f.cle]).toEqual(tricky[f.cle]);
    expect(back.pretes[0].values.est_exemple).toBe(false);
  });

  test.each<[string, string, number | string]>([
    ['French amount with currency', '25 000,00 FCFA', 25000],
    ['a half rounds up', '12,5 F', 13],
    ['points between thousands', '1.250.000', 1250000],
    ['an empty cell', '', 0],
    ['unreadable', 'vingt mille', '« Tarif nuitée » : montant illisible (« vingt mille »)'],
    ['negative', '-3 000', negativeMessage('Tarif nuitée')],
  ])('room rate: %s', (_name, cell, expected) => {
    const p = plan(rooms, `N° chambre;Tarif nuitée;Nombre de lits\nCH-9;${cell};2`);
    if (typeof expected === 'number') {
      expect(p.pretes[0].values.prix_unitaire).toBe(expected);
      expect(p.pretes[0].values.valeur_stock).toBe(2 * expected);
    } else expect(p.refusees).toEqual([{ ligne: 2, raison: expected }]);
  });

  test.each<[string, string, string, number | string]>([
    ['a negative "Sortie" is the amount going out', 'Sortie', '-5 000', 5000],
    ['a negative hotel charge too', 'Charge hôtel', '-24 000 FCFA', 24000],
    ['a positive "Sortie" stays', 'Sortie', '5 000', 5000],
    ['a negative "Entrée" is refused', 'Entrée', '-5 000', negativeMessage('Montant')],
  ])('cash desk: %s', (_name, type, cell, expected) => {
    const p = plan(cash, `Type mouvement;Montant;Date garde\n${type};${cell};28/11/2026`);
    if (typeof expected === 'number') expect(p.pretes[0].values.montant_mvt).toBe(expected);
    else expect(p.refusees).toEqual([{ ligne: 2, raison: expected }]);
  });

  test.each<[string, string, string | null]>([
    ['1/12/2026', '01/12/2026', null],
    ['01/12/26', '01/12/2026', null],
    ['2026-12-01', '01/12/2026', null],
    ['1.12.2026', '01/12/2026', null],
    ['01/12/2026 00:00', '01/12/2026', null],
    ['31/02/2026', '', dateMissingMessage('31/02/2026')],
    ['12/31/2026', '', DATE_MONTH_MESSAGE],
    ['demain', '', DATE_FORMAT_MESSAGE],
  ])('date %j', (cell, value, message) => {
    const p = plan(resas, `Arrivée prévue;Nom du client\n${cell};M. Test`);
    if (message === null) expect(p.pretes[0].values.date_arrivee).toBe(value);
    else expect(p.refusees).toEqual([{ ligne: 2, raison: `« Arrivée prévue » : ${message}` }]);
  });

  test('a two-digit year is the nearest not more than twenty years ahead', () => {
    expect(readDateText('12/05/85', NOW)).toEqual({ ok: true, value: '12/05/1985' });
    expect(readDateText('12/05/46', NOW)).toEqual({ ok: true, value: '12/05/2046' });
    expect(readDateText('12/05/47', NOW)).toEqual({ ok: true, value: '12/05/1947' });
  });

  test('comma-separated, key headers, columns left out named, a column twice taken once', () => {
    const p = plan(rooms, 'numero_chambre,QUANTITE_STOCK,prix_unitaire,valeur_stock,inconnu,N° chambre\r\nCH-9,"2",25 000,1,zzz,CH-X');
    expect(p.ignored).toEqual(['inconnu', 'N° chambre (en double)']);
    expect(p.pretes[0].values).toMatchObject({ numero_chambre: 'CH-9', quantite_stock: 2, prix_unitaire: 25000, valeur_stock: 50000 });
    expect(p.pretes[0].values).not.toHaveProperty('inconnu');
  });

  test.each<[string, string, string]>([
    ['a header alone', 'N° chambre;Tarif nuitée\r\n', CSV_EMPTY],
    ['an empty file', '', CSV_EMPTY],
    ['a header that names no field', 'Nom;Prénom\nA;B', noColumnMessage(rooms, ['Nom', 'Prénom'])],
  ])('refused file: %s', (_name, text, message) => {
    expect(planCsvImport(rooms, text)).toEqual({ ok: false, message });
  });

  test('a stray quote: its row refused with its line, the rows after it read; counts of the file', () => {
    const p = plan(rooms, 'N° chambre;Inventaire et notes\nCH-1;ok\nCH-2;"cassé\nCH-3;ok\nCH-4;mauvaise date\n');
    expect(p.lues).toBe(4);
    expect(p.pretes.map((r) => [r.ligne, r.values.numero_chambre])).toEqual([[2, 'CH-1'], [4, 'CH-3'], [5, 'CH-4']]);
    expect(p.refusees).toEqual([{ ligne: 3, raison: MALFORMED_QUOTE }]);
    expect(plan(rooms, 'N° chambre\n"\nCH-2').refusees).toEqual([{ ligne: 2, raison: MALFORMED_QUOTE }]);
  });

  test('a stay without reference or date gets generated ones, never an existing reference', () => {
    const p = plan(stays, '\uFEFFNom du client;Statut séjour\nM. Test;\nMme Autre;En cours', [{ numero_fiche: `SEJ-2026-${String(NOW.getTime() % 10000).padStart(4, '0')}` }]);
    const [a, b] = p.pretes.map((r) => r.values);
    expect(a.numero_fiche).toMatch(/^SEJ-2026-\d{4}$/);
    expect(new Set([a.numero_fiche, b.numero_fiche, `SEJ-2026-${String(NOW.getTime() % 10000).padStart(4, '0')}`]).size).toBe(3);
    expect(a.date_arrivee).toBe('13/12/2026');
    expect([a.statut, b.statut]).toEqual(['', 'En cours']);
    expect(new TakenReferences(stays, [{ numero_fiche: ' sej-2026-0007 ' }]).of('numero_fiche').size).toBe(1);
  });
});
