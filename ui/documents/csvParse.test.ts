import { describe, expect, test } from 'vitest';
import { decodeCsvBytes, MALFORMED_AFTER_QUOTE, MALFORMED_QUOTE, malformedCount, parseCsv } from './csvParse';

const cp1252 = (text: string): Uint8Array => {
  // Latin-1 letters are the same bytes in Windows-1252; "€" and the typographic quotes are not used here.
  return Uint8Array.from([...text].map((c) => {
    const code = c.charCodeAt(0);
    if (code > 0xff) throw new Error(`not in the fixture's range: ${c}`);
    return code;
  }));
};

describe('decoding the bytes of a file', () => {
  const text = 'N° chambre;Catégorie chambre\nCH-1;Climatisée Confort';
  test.each<[string, Uint8Array, string]>([
    ['UTF-8 with a byte order mark', new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(text)]), 'utf-8'],
    ['UTF-8 without one', new TextEncoder().encode(text), 'utf-8'],
    ['Windows-1252, as a spreadsheet on Windows saves it', cp1252(text), 'windows-1252'],
    ['UTF-16 with its mark', new Uint8Array([0xff, 0xfe, ...new Uint8Array(Uint16Array.from([...text].map((c) => c.charCodeAt(0))).buffer)]), 'utf-16le'],
  ])('%s', (_name, bytes, encoding) => {
    expect(decodeCsvBytes(bytes)).toEqual({ text, encoding });
  });

  test('0x80 in Windows-1252 is the euro sign', () => {
    expect(decodeCsvBytes(new Uint8Array([0x35, 0x20, 0x80])).text).toBe('5 €');
  });
});

describe('records with their line numbers', () => {
  test('a quoted line break, a doubled quote and separators stay in the value; lines after it keep their numbers', () => {
    const p = parseCsv('A;B\r\n"x\r\ny";"z ""q"" ; w"\n\n  \r\nlast;"";\n');
    expect(p?.separator).toBe(';');
    expect(p?.header).toEqual({ ligne: 1, fields: ['A', 'B'] });
    expect(p?.records).toEqual([
      { ligne: 2, fields: ['x\r\ny', 'z "q" ; w'] },
      { ligne: 6, fields: ['last', ''] },
    ]);
    expect(p?.malformed).toEqual([]);
  });

  test.each<[string, string, string]>([
    ['comma header', 'a,b\n1,"2,5"', ','],
    ['tab header (pasted from a spreadsheet)', 'a\tb\n1\t2', '\t'],
    ['semicolon wins over commas', 'a;b,c\n1;2', ';'],
  ])('separator: %s', (_name, text, sep) => {
    expect(parseCsv(text)?.separator).toBe(sep);
  });

  test.each<[string, string, number[], [number, string][]]>([
    ['a quote never closed swallows nothing after its line', 'A;B\nCH-1;ok\nCH-2;"cassé\nCH-3;ok\nCH-4;ok', [2, 4, 5], [[3, MALFORMED_QUOTE]]],
    ['a stray quote closed by a later row is caught there', 'A;B\nCH-1;"note\nCH-2;"vue" mer\nCH-3;ok', [4], [[2, MALFORMED_AFTER_QUOTE], [3, MALFORMED_AFTER_QUOTE]]],
    ['text after a closing quote', 'A;B\nCH-1;"a"b\nCH-2;ok', [3], [[2, MALFORMED_AFTER_QUOTE]]],
    ['more values than columns', 'A;B\nCH-1;x;y\nCH-2;ok;;', [3], [[2, malformedCount(3, 2)]]],
    ['a quote inside plain text is a character', 'A;B\nCH-1;écran 32"\nCH-2;ok', [2, 3], []],
  ])('%s', (_name, text, okLines, bad) => {
    const p = parseCsv(text);
    expect(p?.records.map((r) => r.ligne)).toEqual(okLines);
    expect(p?.malformed.map((m) => [m.ligne, m.raison])).toEqual(bad);
  });

  test('a header after blank lines and a BOM; empty text has no header', () => {
    expect(parseCsv('\uFEFF\n\nA;B\n1;2')?.header).toEqual({ ligne: 3, fields: ['A', 'B'] });
    expect(parseCsv('')).toBeNull();
    expect(parseCsv(' \r\n ')).toBeNull();
  });
});
