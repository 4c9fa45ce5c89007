// The backup file's text for large data. Ten thousand records make a ciphertext of millions of
// bytes, each written as a number on its own line (tens of MB): going through arrays of numbers,
// JSON.stringify and JSON.parse would hold the page for seconds. The bytes stay in Uint8Arrays,
// the text is written and read in slices, and the page gets a turn between slices.
import { yieldToPage } from './textOut';

const SLICE = 400_000;
const ascii = (s: string): Uint8Array => Uint8Array.from(s, (c) => c.charCodeAt(0));
/** "    <n>" for every byte value: one element line of a byte array at depth 1, without its end. */
const ELEMENT = Array.from({ length: 256 }, (_, v) => ascii(`    ${v}`));

export interface SealedBackup {
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
}

function arrayLength(bytes: Uint8Array): number {
  if (bytes.length === 0) return 2;
  let n = 2 + 3; // "[\n" and "  ]"; each element adds its line and ",\n", the last without ","
  for (let i = 0; i < bytes.length; i++) n += ELEMENT[bytes[i]].length + 2;
  return n - 1;
}

async function writeArray(out: Uint8Array, at: number, bytes: Uint8Array): Promise<number> {
  if (bytes.length === 0) {
    out.set(ascii('[]'), at);
    return at + 2;
  }
  out[at++] = 0x5b; // [
  out[at++] = 0x0a;
  for (let i = 0; i < bytes.length; i++) {
    const e = ELEMENT[bytes[i]];
    out.set(e, at);
    at += e.length;
    if (i < bytes.length - 1) out[at++] = 0x2c; // ,
    out[at++] = 0x0a;
    if (i % SLICE === SLICE - 1) await yieldToPage();
  }
  out.set(ascii('  ]'), at);
  return at + 3;
}

/**
 * The UTF-8 bytes of `JSON.stringify(file, null, 2)` for the backup file object (all ASCII), built
 * straight from the byte arrays.
 */
export async function backupFileBytes(s: SealedBackup): Promise<Uint8Array> {
  const head = ascii(`{\n  "version": 1,\n  "algorithme": "AES-256-GCM",\n  "kdf": "PBKDF2-SHA-256",\n  "iterations": ${s.iterations},\n  "sel": `);
  const parts: [string, Uint8Array][] = [['', s.sel], [',\n  "iv": ', s.iv], [',\n  "donnees": ', s.donnees]];
  let total = head.length + 2;
  for (const [label, bytes] of parts) total += label.length + arrayLength(bytes);
  const out = new Uint8Array(total);
  out.set(head, 0);
  let at = head.length;
  for (const [label, bytes] of parts) {
    out.set(ascii(label), at);
    at = await writeArray(out, at + label.length, bytes);
  }
  out.set(ascii('\n}'), at);
  return out;
}

/**
 * Base64 of ASCII bytes (the backup file is all ASCII), in slices of a multiple of 3 bytes so the
 * slices join exactly; each slice is decoded natively to text, which btoa takes as it is.
 */
export async function asciiToBase64Sliced(bytes: Uint8Array): Promise<string> {
  const parts: string[] = [];
  const step = 3 * 200_000;
  const ascii = new TextDecoder('ascii');
  for (let start = 0; start < bytes.length; start += step) {
    parts.push(btoa(ascii.decode(bytes.subarray(start, Math.min(bytes.length, start + step)))));
    if (start + step < bytes.length) await yieldToPage();
  }
  return parts.join('');
}

const isSpace = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

class Reader {
  at = 0;
  constructor(readonly text: string) {}
  space(): void {
    while (this.at < this.text.length && isSpace(this.text.charCodeAt(this.at))) this.at++;
  }
  expect(ch: string): void {
    this.space();
    if (this.text[this.at] !== ch) throw new SyntaxError('JSON');
    this.at++;
  }
  /** The end (exclusive) of the JSON value starting at `at`, strings and nesting respected. */
  valueEnd(): number {
    const t = this.text;
    let depth = 0;
    for (let i = this.at; i < t.length; i++) {
      const c = t.charCodeAt(i);
      if (c === 0x22) {
        for (i++; i < t.length; i++) {
          const d = t.charCodeAt(i);
          if (d === 0x5c) i++;
          else if (d === 0x22) break;
        }
        if (depth === 0) return i + 1;
      } else if (c === 0x5b || c === 0x7b) depth++;
      else if (c === 0x5d || c === 0x7d) {
        if (depth === 0) return i;
        if (--depth === 0) return i + 1;
      } else if (depth === 0 && (c === 0x2c || c === 0x3a || isSpace(c))) return i;
    }
    return t.length;
  }
  /** A value by JSON.parse of its own text. */
  value(): unknown {
    this.space();
    const end = this.valueEnd();
    const v = JSON.parse(this.text.slice(this.at, end));
    this.at = end;
    return v;
  }
  /**
   * A non-empty array of integers 0 to 255 read in slices; null (position unchanged) when it is
   * anything else, an empty array included (it stays an array).
   */
  async bytes(): Promise<Uint8Array | null> {
    const t = this.text;
    const start = this.at;
    let i = start + 1;
    let out = new Uint8Array(1024);
    let n = 0;
    let since = 0;
    for (;;) {
      while (i < t.length && isSpace(t.charCodeAt(i))) i++;
      let v = 0;
      const first = i;
      for (let c = t.charCodeAt(i); c >= 0x30 && c <= 0x39; c = t.charCodeAt(++i)) v = v * 10 + (c - 0x30);
      const digits = i - first;
      if (digits === 0 || digits > 3 || v > 255 || (digits > 1 && t[first] === '0')) return null;
      if (n === out.length) {
        const grown = new Uint8Array(out.length * 2);
        grown.set(out);
        out = grown;
      }
      out[n++] = v;
      while (i < t.length && isSpace(t.charCodeAt(i))) i++;
      if (t[i] === ']') {
        this.at = i + 1;
        return out.subarray(0, n);
      }
      if (t[i] !== ',') return null;
      i++;
      if (i - since > SLICE * 8) {
        since = i;
        await yieldToPage();
      }
    }
  }
}

/** Members whose own text is this long are parsed apart, with a turn for the page after them. */
const LARGE_MEMBER = 200_000;

async function readObject(r: Reader, split: ReadonlySet<string>): Promise<Record<string, unknown>> {
  const text = r.text;
  const out: Record<string, unknown> = {};
  r.expect('{');
  r.space();
  if (text[r.at] === '}') {
    r.at++;
    return out;
  }
  for (;;) {
    r.space();
    if (text[r.at] !== '"') throw new SyntaxError('JSON');
    const key = String(r.value());
    r.expect(':');
    r.space();
    const from = r.at;
    const c = text[r.at];
    if (c === '{' && split.has(key)) out[key] = await readObject(r, split);
    else out[key] = (c === '[' ? await r.bytes() : null) ?? r.value();
    if (r.at - from > LARGE_MEMBER) await yieldToPage();
    r.space();
    if (text[r.at] === ',') {
      r.at++;
      continue;
    }
    r.expect('}');
    return out;
  }
}

/**
 * Reads the text of one JSON object member by member, so no single parse holds the page for
 * long: arrays of integers 0 to 255 come back as Uint8Arrays, the members named in `split` that
 * hold objects are read the same way, everything else as JSON.parse gives it. Rejects text that
 * is not one JSON object.
 */
export async function readJsonObject(text: string, split: ReadonlySet<string> = new Set()): Promise<Record<string, unknown>> {
  const r = new Reader(text);
  const out = await readObject(r, split);
  r.space();
  if (r.at !== text.length) throw new SyntaxError('JSON');
  return out;
}

/** A backup file's text (see readJsonObject). */
export const readBackupText = (text: string): Promise<Record<string, unknown>> => readJsonObject(text);
