// QR code encoder for invitation links: byte mode, error correction level L, versions 1 to 8, mask 0.
// Small and fixed on purpose: the only input is a join link of a few dozen bytes.

interface VersionInfo {
  size: number;
  dataCodewords: number;
  ecPerBlock: number;
  blocks: number;
  alignment: number[];
}

const VERSIONS: VersionInfo[] = [
  { size: 21, dataCodewords: 19, ecPerBlock: 7, blocks: 1, alignment: [] },
  { size: 25, dataCodewords: 34, ecPerBlock: 10, blocks: 1, alignment: [6, 18] },
  { size: 29, dataCodewords: 55, ecPerBlock: 15, blocks: 1, alignment: [6, 22] },
  { size: 33, dataCodewords: 80, ecPerBlock: 20, blocks: 1, alignment: [6, 26] },
  { size: 37, dataCodewords: 108, ecPerBlock: 26, blocks: 1, alignment: [6, 30] },
  { size: 41, dataCodewords: 136, ecPerBlock: 18, blocks: 2, alignment: [6, 34] },
  { size: 45, dataCodewords: 156, ecPerBlock: 20, blocks: 2, alignment: [6, 22, 38] },
  { size: 49, dataCodewords: 194, ecPerBlock: 24, blocks: 2, alignment: [6, 24, 42] },
];

/** Level L, mask 0, BCH-encoded and masked. */
const FORMAT_WORD = 30660;
const VERSION_WORDS: Record<number, number> = { 7: 31892, 8: 34236 };

const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
(() => {
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x >= 256) x ^= 285;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];
})();

function gfMul(a: number, b: number): number {
  return a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]];
}

function generator(degree: number): number[] {
  let poly = [1];
  for (let c = 0; c < degree; c++) {
    const next = new Array<number>(poly.length + 1).fill(0);
    for (let j = 0; j < next.length; j++) {
      const old = j < poly.length ? poly[j] : 0;
      const prev = j > 0 ? gfMul(poly[j - 1], EXP[c]) : 0;
      next[j] = old ^ prev;
    }
    poly = next;
  }
  return poly;
}

function errorCorrection(data: number[], degree: number): number[] {
  const gen = generator(degree);
  const work = [...data, ...new Array<number>(degree).fill(0)];
  for (let b = 0; b < data.length; b++) {
    const f = work[b];
    if (f === 0) continue;
    for (let e = 0; e < gen.length; e++) work[b + e] ^= gfMul(gen[e], f);
  }
  return work.slice(data.length);
}

function utf8(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

/** Version (1 to 8) chosen for a byte count: the smallest with room for the bytes plus the 2 header bytes. */
export function qrVersionFor(byteCount: number): number {
  const i = VERSIONS.findIndex((v) => v.dataCodewords >= byteCount + 2);
  return i < 0 ? 8 : i + 1;
}

function dataCodewords(bytes: Uint8Array, info: VersionInfo): number[] {
  const bits: number[] = [];
  const push = (value: number, count: number) => {
    for (let i = count - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  push(0b0100, 4);
  push(bytes.length, 8);
  for (const b of bytes) push(b, 8);
  const capacity = info.dataCodewords * 8;
  for (let i = 0; i < 4 && bits.length < capacity; i++) bits.push(0);
  while (bits.length % 8 !== 0) bits.push(0);
  const out: number[] = [];
  for (let i = 0; i < bits.length; i += 8) {
    let v = 0;
    for (let k = 0; k < 8; k++) v = (v << 1) | bits[i + k];
    out.push(v);
  }
  for (let pad = 236; out.length < info.dataCodewords; pad = pad === 236 ? 17 : 236) out.push(pad);
  return out;
}

function interleave(data: number[], info: VersionInfo): number[] {
  const len = info.dataCodewords / info.blocks;
  const blocks: number[][] = [];
  const ecs: number[][] = [];
  for (let b = 0; b < info.blocks; b++) {
    const block = data.slice(b * len, (b + 1) * len);
    blocks.push(block);
    ecs.push(errorCorrection(block, info.ecPerBlock));
  }
  const out: number[] = [];
  for (let i = 0; i < len; i++) for (const block of blocks) out.push(block[i]);
  for (let i = 0; i < info.ecPerBlock; i++) for (const ec of ecs) out.push(ec[i]);
  return out;
}

export interface QrMatrix {
  version: number;
  size: number;
  /** dark[r][c] */
  dark: boolean[][];
}

class Grid {
  readonly dark: boolean[][];
  readonly fn: boolean[][];
  constructor(readonly size: number) {
    this.dark = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
    this.fn = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
  }
  set(r: number, c: number, dark: boolean): void {
    this.dark[r][c] = dark;
    this.fn[r][c] = true;
  }
}

function drawFunctionPatterns(g: Grid, version: number, info: VersionInfo): void {
  const n = g.size;
  for (const [r0, c0] of [[0, 0], [0, n - 7], [n - 7, 0]]) {
    for (let dr = -1; dr <= 7; dr++) {
      for (let dc = -1; dc <= 7; dc++) {
        const r = r0 + dr;
        const c = c0 + dc;
        if (r < 0 || c < 0 || r >= n || c >= n) continue;
        const inside = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
        const ring = dr === 0 || dr === 6 || dc === 0 || dc === 6;
        const centre = dr >= 2 && dr <= 4 && dc >= 2 && dc <= 4;
        g.set(r, c, inside && (ring || centre));
      }
    }
  }
  for (let i = 8; i <= n - 9; i++) {
    g.set(6, i, i % 2 === 0);
    g.set(i, 6, i % 2 === 0);
  }
  for (const r of info.alignment) {
    for (const c of info.alignment) {
      if ((r === 6 && c === 6) || (r === 6 && c === n - 7) || (r === n - 7 && c === 6)) continue;
      for (let dr = -2; dr <= 2; dr++) {
        for (let dc = -2; dc <= 2; dc++) g.set(r + dr, c + dc, Math.max(Math.abs(dr), Math.abs(dc)) !== 1);
      }
    }
  }
  g.set(n - 8, 8, true);
  for (let i = 0; i <= 8; i++) {
    if (i === 6) continue;
    g.set(8, i, false);
    g.set(i, 8, false);
  }
  for (let i = 0; i <= 7; i++) {
    g.set(8, n - 1 - i, false);
    g.set(n - 1 - i, 8, false);
  }
  const versionWord = VERSION_WORDS[version];
  if (versionWord !== undefined) {
    for (let i = 0; i < 18; i++) {
      const bit = ((versionWord >>> i) & 1) === 1;
      const a = Math.floor(i / 3);
      const b = n - 11 + (i % 3);
      g.set(a, b, bit);
      g.set(b, a, bit);
    }
  }
}

function placeData(g: Grid, codewords: number[]): void {
  const n = g.size;
  const totalBits = codewords.length * 8;
  let bitIndex = 0;
  let upward = true;
  for (let col = n - 1; col > 0; col -= 2) {
    if (col === 6) col = 5;
    for (let k = 0; k < n; k++) {
      const row = upward ? n - 1 - k : k;
      for (const c of [col, col - 1]) {
        if (g.fn[row][c]) continue;
        let bit = false;
        if (bitIndex < totalBits) bit = ((codewords[bitIndex >>> 3] >>> (7 - (bitIndex & 7))) & 1) === 1;
        bitIndex++;
        g.dark[row][c] = (row + c) % 2 === 0 ? !bit : bit;
      }
    }
    upward = !upward;
  }
}

function drawFormat(g: Grid): void {
  const n = g.size;
  for (let i = 0; i < 15; i++) {
    const bit = ((FORMAT_WORD >>> i) & 1) === 1;
    if (i < 6) g.dark[i][8] = bit;
    else if (i < 8) g.dark[i + 1][8] = bit;
    else g.dark[n - 15 + i][8] = bit;
    if (i < 8) g.dark[8][n - 1 - i] = bit;
    else if (i === 8) g.dark[8][7] = bit;
    else g.dark[8][14 - i] = bit;
  }
}

/** The module matrix of a text; texts beyond the capacity of version 8 are cut to its first 192 bytes. */
export function qrMatrix(text: string): QrMatrix {
  const all = utf8(text);
  const version = qrVersionFor(all.length);
  const info = VERSIONS[version - 1];
  const bytes = all.subarray(0, info.dataCodewords - 2);
  const codewords = interleave(dataCodewords(bytes, info), info);
  const g = new Grid(info.size);
  drawFunctionPatterns(g, version, info);
  placeData(g, codewords);
  drawFormat(g);
  return { version, size: info.size, dark: g.dark };
}

/** SVG text of the symbol with a 4-module quiet zone, drawn at `pixels` × `pixels`. */
export function qrSvg(text: string, pixels = 220): string {
  const m = qrMatrix(text);
  const w = m.size + 8;
  let path = "";
  for (let r = 0; r < m.size; r++) {
    for (let c = 0; c < m.size; c++) if (m.dark[r][c]) path += `M${c + 4},${r + 4}h1v1h-1z`;
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${pixels}" height="${pixels}" viewBox="0 0 ${w} ${w}">` +
    `<rect width="100%" height="100%" fill="#FFFFFF"/><path fill="#111318" d="${path}"/></svg>`
  );
}

/** The symbol as an image data URI, ready for an <img src>. */
export function qrDataUri(text: string, pixels = 220): string {
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(qrSvg(text, pixels));
}
