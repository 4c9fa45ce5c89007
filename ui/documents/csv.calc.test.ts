// The exported CSV opened by a real spreadsheet: LibreOffice Calc (headless) reads it with formulas
// evaluated, as a user's double click would, and saves it as flat OpenDocument; every text cell
// must still be text (no formula ran) and every amount a number. Files are kept under
// test-results/documents/ to be looked at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import { computeFields } from '../domain/records';
import type { ModuleDefinition, ModuleRecord } from '../domain/types';
import { csvExportText } from './csv';

const OUT = join(process.cwd(), 'test-results', 'documents', 'calc');
const resas = moduleById('module3') as ModuleDefinition;
const NUMERIC = new Set(['entier', 'montant', 'calcule']);

interface Cell {
  type: string;
  /** A date cell's day, AAAA-MM-JJ. */
  day?: string;
  formula: boolean;
  text: string;
}

const unescape = (s: string) => s.replace(/&apos;/g, "'").replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

/** The cells of each row of the first sheet of a flat OpenDocument spreadsheet. */
function sheetRows(fods: string): Cell[][] {
  const rows: Cell[][] = [];
  for (const row of fods.split('<table:table-row').slice(1)) {
    const cells: Cell[] = [];
    for (const m of row.matchAll(/<table:table-cell([^>]*?)(?:\/>|>([\s\S]*?)<\/table:table-cell>)/g)) {
      const attrs = m[1];
      const paragraphs = [...(m[2] ?? '').matchAll(/<text:p>([\s\S]*?)<\/text:p>/g)].map((p) => unescape(
          p[1]
            .replace(/<text:s\/>/g, ' ')
            .replace(/<text:s text:c="(\d+)"\/>/g, (_, n) => ' '.repeat(Number(n)))
            .replace(/<text:tab\/>/g, '\t')
            .replace(/<text:line-break\/>/g, '\n')
            .replace(/<[^>]+>/g, ''),
        ),);
      const repeat = Number(/table:number-columns-repeated="(\d+)"/.exec(attrs)?.[1] ?? 1);
      const cell = { type: /office:value-type="(\w+)"/.exec(attrs)?.[1] ?? 'empty', formula: attrs.includes('table:formula='), day: /office:date-value="(\d{4}-\d{2}-\d{2})/.exec(attrs)?.[1], text: paragraphs.join('\n') };
      for (let i = 0; i < Math.min(repeat, 64); i++) cells.push(cell);
    }
    rows.push(cells);
  }
  return rows;
}

/** Calc's reading of a CSV file: semicolons, quotes, UTF-8, French, formulas evaluated. */
function openInCalc(name: string, text: string): Cell[][] {
  const csv = join(OUT, `${name}.csv`);
  writeFileSync(csv, text);
  rmSync(join(OUT, `${name}.fods`), { force: true });
  execFileSync(
    'soffice',
    [`-env:UserInstallation=file://${join(OUT, 'profil')}`, '--headless', '--infilter=CSV:59,34,76,1,,1036,false,true,false,false,false,-1,true', '--convert-to', 'fods', '--outdir', OUT, csv],
    { encoding: 'utf8', timeout: 180_000, stdio: 'pipe' },
  );
  return sheetRows(readFileSync(join(OUT, `${name}.fods`), 'utf8'));
}

beforeAll(() => mkdirSync(OUT, { recursive: true }));

test('LibreOffice Calc: formula-like text stays text, amounts are numbers', () => {
  const values = [
    { client_nom: '=1+1', telephone: '+242 06 641 90 27', observations: '@SOMME(A1:A9)', montant_attendu: 75000, montant_verse: 25000 },
    { client_nom: '-Groupe Mbemba', telephone: '-', observations: '+ chambre VIP, "calme"\nvue cour', montant_attendu: 35000, montant_verse: 0 },
    { client_nom: 'M. Okemba', telephone: '=HYPERLINK("http://x")', observations: '\tTabulation', montant_attendu: 18000, montant_verse: 18000 },
  ];
  const records = values.map((v, i) => ({ ...computeFields(resas, { ...resas.exemples[0], ...v }), id: `r${i}` }) as unknown as ModuleRecord);
  const rows = openInCalc('reservations', csvExportText(resas, records));
  expect(rows.slice(1, 4).every((r) => r.length >= resas.champs.length)).toBe(true);
  records.forEach((record, r) => {
    resas.champs.forEach((f, c) => {
      const cell = rows[r + 1][c];
      expect(cell.formula, `${f.cle} of row ${r + 1}`).toBe(false);
      const value = record[f.cle];
      if (NUMERIC.has(f.type)) {
        expect([cell.type, Number(cell.text)], f.cle).toEqual(['float', value]);
        return;
      }
      if (f.type === 'date') {
        // A day is read as that day (the one of the file, not a month-first reading).
        expect([cell.type, cell.day], f.cle).toEqual(['date', String(value).split('/').reverse().join('-')]);
        return;
      }
      // Text: the spreadsheet shows it whole, our apostrophe in front of what it would have run.
      expect(cell.type, f.cle).toBe('string');
      const text = String(value);
      expect(cell.text, f.cle).toBe(/^[=+\-@\t\r\n]/.test(text) ? `'${text}` : text);
    });
  });
}, 200_000);

test('the check itself: an unprotected formula is run by Calc', () => {
  const rows = openInCalc('temoin', 'A;B\r\n=1+1;"\'=1+1"');
  expect(rows[1][0]).toMatchObject({ type: 'float', formula: true, text: '2' });
  expect(rows[1][1]).toMatchObject({ type: 'string', formula: false, text: "'=1+1" });
}, 200_000);
