// Letters Roboto does not have (ɛ, ɔ, Ɛ, Ɔ, ɓ, ɗ… of the names and places of the region) are set
// in DejaVu Sans, taken from Debian's fonts-dejavu-core at build time and loaded only by a document
// that holds one. A letter and the accents that follow it stay in one face.

export const FALLBACK_FAMILY = 'DejaVuSans';
export const FALLBACK_FACES = {
  normal: 'DejaVuSans.ttf',
  bold: 'DejaVuSans-Bold.ttf',
  // fonts-dejavu-core has no oblique: the upright faces stand in.
  italics: 'DejaVuSans.ttf',
  bolditalics: 'DejaVuSans-Bold.ttf',
} as const;

/**
 * What every Roboto face of the writer draws: Latin up to Latin Extended-A, the usual typographic
 * punctuation, the euro, and the three accents it can place over a letter (grave, acute, tilde).
 */
const ROBOTO = /^[\n\r\t\u0020-\u007E\u00A0-\u017F\u0300\u0301\u0303\u2013\u2014\u2018-\u201A\u201C-\u201E\u2020-\u2022\u2026\u2030\u2039\u203A\u20AC\u2122]$/u;
const COMBINING = /^[\u0300-\u036F]$/u;

export const robotoHas = (ch: string): boolean => ROBOTO.test(ch);

/** True when some letter of the text needs the fallback face. */
export function needsFallback(text: string): boolean {
  for (const ch of text) if (!robotoHas(ch)) return true;
  return false;
}

export type TextRun = { text: string; font?: string };

/** The text cut into runs, the ones Roboto cannot draw set in the fallback face. */
export function fallbackRuns(text: string): TextRun[] {
  const runs: TextRun[] = [];
  const clusters: string[] = [];
  for (const ch of text) {
    if (COMBINING.test(ch) && clusters.length > 0) clusters[clusters.length - 1] += ch;
    else clusters.push(ch);
  }
  for (const c of clusters) {
    const fallback = [...c].some((ch) => !robotoHas(ch));
    const last = runs[runs.length - 1];
    if (last && (last.font === FALLBACK_FAMILY) === fallback) last.text += c;
    else runs.push(fallback ? { text: c, font: FALLBACK_FAMILY } : { text: c });
  }
  return runs;
}

type Node = unknown;

/**
 * A copy of a document definition whose texts needing the fallback face are cut into runs;
 * functions (footers, table layouts) are kept, a footer's result passed through the same cut.
 * `used` tells whether any run needs the fallback face.
 */
export function withFallbackRuns<T>(definition: T): { definition: T; used: boolean } {
  let used = false;
  const text = (v: Node): Node => {
    if (typeof v === 'string') {
      if (!needsFallback(v)) return v;
      used = true;
      return fallbackRuns(v);
    }
    if (Array.isArray(v)) {
      return v.flatMap((x): Node[] => {
        if (typeof x !== 'string' || !needsFallback(x)) return [walk(x)];
        used = true;
        return fallbackRuns(x);
      });
    }
    return walk(v);
  };
  const walk = (v: Node): Node => {
    if (Array.isArray(v)) return v.map(walk);
    if (typeof v === 'function') {
      const fn = v as (...args: unknown[]) => unknown;
      return (...args: unknown[]) => walk(fn(...args));
    }
    if (!v || typeof v !== 'object') return v;
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v as Record<string, unknown>)) out[k] = k === 'text' ? text(x) : walk(x);
    return out;
  };
  const out = walk(definition) as T;
  return { definition: out, used };
}

const base64Of = (dataUrl: string): string => dataUrl.slice(dataUrl.indexOf(',') + 1);

/** The two DejaVu faces as the writer's virtual files (base64), loaded on first need. */
export async function loadFallbackFiles(): Promise<Record<string, string>> {
  const [regular, bold] = await Promise.all([
    import('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf?inline'),
    import('/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf?inline'),
  ]);
  return { [FALLBACK_FACES.normal]: base64Of(regular.default), [FALLBACK_FACES.bold]: base64Of(bold.default) };
}
