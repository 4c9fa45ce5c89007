// Reading a CSV file: its bytes decoded (UTF-8 with or without a byte order mark, UTF-16 with
// one, otherwise Windows-1252 as spreadsheets on Windows save "CSV"), then its records with their
// line numbers. A quoted value may hold separators and line breaks; a record whose quotes do not
// close properly, or that holds more values than the header has columns, is reported with its
// line number and reading starts again on the next line, so a stray quote never swallows the
// rows after it.

export type CsvEncoding = 'utf-8' | 'windows-1252' | 'utf-16le' | 'utf-16be';

export function decodeCsvBytes(bytes: Uint8Array): { text: string; encoding: CsvEncoding } {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return { text: new TextDecoder('utf-8').decode(bytes.subarray(3)), encoding: 'utf-8' };
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return { text: new TextDecoder('utf-16le').decode(bytes.subarray(2)), encoding: 'utf-16le' };
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return { text: new TextDecoder('utf-16be').decode(bytes.subarray(2)), encoding: 'utf-16be' };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), encoding: 'utf-8' };
  } catch {
    // Not UTF-8: the bytes of a Windows spreadsheet ("é" is one byte, 0xE9).
    return { text: decodeWindows1252(bytes), encoding: 'windows-1252' };
  }
}

// Windows-1252 bytes 0x80–0x9F ("€", "’", "…", "Œ"…); some decoders read them as Latin-1's
// control characters instead, so they are mapped here.
const CP1252_HIGH = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ';

function decodeWindows1252(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += b >= 0x80 && b <= 0x9f ? CP1252_HIGH[b - 0x80] : String.fromCharCode(b);
  return out;
}

export interface CsvRecord {
  /** Line of the file where the record starts, from 1 (the header is line 1 when it is first). */
  ligne: number;
  fields: string[];
}

export interface CsvMalformed {
  ligne: number;
  raison: string;
}

export interface ParsedCsv {
  separator: string;
  header: CsvRecord;
  records: CsvRecord[];
  malformed: CsvMalformed[];
}

export const MALFORMED_QUOTE = 'guillemet non refermé';
export const MALFORMED_AFTER_QUOTE = 'texte après un guillemet fermant';
export const malformedCount = (values: number, columns: number): string => `${values} valeurs pour ${columns} colonnes`;

type Read = { ok: true; fields: string[]; next: number } | { ok: false; raison: string };

const isBlank = (s: string) => s.trim() === '';

/** One record from `pos`: its fields and where the next one starts, or why it cannot be read. */
function readRecord(text: string, pos: number, sep: string): Read {
  const fields: string[] = [];
  let i = pos;
  for (;;) {
    // A field: optional spaces, then either a quoted value or plain text up to the separator.
    let j = i;
    while (j < text.length && (text[j] === ' ' || text[j] === '\t') && text[j] !== sep) j++;
    if (text[j] === '"') {
      let value = '';
      let k = j + 1;
      for (;;) {
        if (k >= text.length) return { ok: false, raison: MALFORMED_QUOTE };
        const c = text[k];
        if (c === '"') {
          if (text[k + 1] === '"') {
            value += '"';
            k += 2;
            continue;
          }
          k++;
          break;
        }
        value += c;
        k++;
      }
      while (k < text.length && text[k] === ' ' && sep !== ' ') k++;
      fields.push(value);
      if (k >= text.length) return { ok: true, fields, next: k };
      if (text[k] === sep) {
        i = k + 1;
        continue;
      }
      if (text[k] === '\n') return { ok: true, fields, next: k + 1 };
      if (text[k] === '\r') return { ok: true, fields, next: text[k + 1] === '\n' ? k + 2 : k + 1 };
      return { ok: false, raison: MALFORMED_AFTER_QUOTE };
    }
    let k = i;
    while (k < text.length && text[k] !== sep && text[k] !== '\n' && text[k] !== '\r') k++;
    fields.push(text.slice(i, k).trim());
    if (k >= text.length) return { ok: true, fields, next: k };
    if (text[k] === sep) {
      i = k + 1;
      continue;
    }
    return { ok: true, fields, next: text[k] === '\r' && text[k + 1] === '\n' ? k + 2 : k + 1 };
  }
}

/** Offsets where each line starts (a line ends with LF, CRLF or a lone CR). */
function lineStarts(text: string): number[] {
  const starts = [0];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\n' || (text[i] === '\r' && text[i + 1] !== '\n')) starts.push(i + 1);
  }
  return starts;
}

/** The line (from 1) holding offset `pos`. */
function lineOf(starts: readonly number[], pos: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= pos) lo = mid;
    else hi = mid - 1;
  }
  return lo + 1;
}

/** The separator of a header line: ";" when it holds one, else a tab, else ",". */
export function separatorOf(headerLine: string): string {
  if (headerLine.includes(';')) return ';';
  if (headerLine.includes('\t')) return '\t';
  return ',';
}

/** Header and records of the text; null when it holds no header line. Blank lines are skipped. */
export function parseCsv(input: string): ParsedCsv | null {
  const text = input.replace(/^\uFEFF/, '');
  const starts = lineStarts(text);
  let pos = 0;
  // The header is the first line that is not blank.
  let headerLine = 1;
  while (headerLine <= starts.length) {
    const end = headerLine < starts.length ? starts[headerLine] : text.length;
    if (!isBlank(text.slice(starts[headerLine - 1], end))) break;
    headerLine++;
  }
  if (headerLine > starts.length) return null;
  pos = starts[headerLine - 1];
  const firstLineEnd = headerLine < starts.length ? starts[headerLine] : text.length;
  const separator = separatorOf(text.slice(pos, firstLineEnd));
  const head = readRecord(text, pos, separator);
  if (!head.ok) return null;
  const header: CsvRecord = { ligne: headerLine, fields: head.fields };
  const records: CsvRecord[] = [];
  const malformed: CsvMalformed[] = [];
  pos = head.next;
  while (pos < text.length) {
    const ligne = lineOf(starts, pos);
    const lineEnd = ligne < starts.length ? starts[ligne] : text.length;
    if (isBlank(text.slice(pos, lineEnd))) {
      pos = lineEnd;
      continue;
    }
    const r = readRecord(text, pos, separator);
    const extra = r.ok ? r.fields.slice(header.fields.length) : [];
    if (r.ok && extra.every(isBlank)) {
      records.push({ ligne, fields: r.fields.slice(0, Math.max(header.fields.length, 1)) });
      pos = r.next;
      continue;
    }
    malformed.push({ ligne, raison: r.ok ? malformedCount(r.fields.length, header.fields.length) : r.raison });
    // Start again on the next line: what a stray quote took belongs to the rows after it.
    pos = lineEnd;
  }
  return { separator, header, records, malformed };
}
