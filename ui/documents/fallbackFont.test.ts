import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { FALLBACK_FAMILY, fallbackRuns, needsFallback, robotoHas, withFallbackRuns } from './fallbackFont';

interface Face {
  hasGlyphForCodePoint(cp: number): boolean;
}
interface Fontkit {
  create(buffer: Buffer): Face;
}

// fontkit is the font reader inside pdfmake; it answers which letters each face really has.
async function faces(): Promise<{ roboto: Face[]; dejavu: Face[] }> {
  const fontkit = (await import('fontkit' as string)) as Fontkit;
  const vfs = ((await import('pdfmake/build/vfs_fonts.js')) as { default: Record<string, string> }).default;
  const roboto = ['Roboto-Regular.ttf', 'Roboto-Medium.ttf', 'Roboto-Italic.ttf', 'Roboto-MediumItalic.ttf'].map((f) => fontkit.create(Buffer.from(vfs[f], 'base64')));
  const dejavu = ['DejaVuSans.ttf', 'DejaVuSans-Bold.ttf'].map((f) => fontkit.create(readFileSync(`/usr/share/fonts/truetype/dejavu/${f}`)));
  return { roboto, dejavu };
}

describe('letters Roboto lacks go to DejaVu Sans', () => {
  test('every letter sent to Roboto is in its four faces; the letters of the region are in both DejaVu faces', async () => {
    const { roboto, dejavu } = await faces();
    const missing: string[] = [];
    for (let cp = 0x20; cp < 0x2200; cp++) {
      const ch = String.fromCodePoint(cp);
      if (robotoHas(ch) && !roboto.every((f) => f.hasGlyphForCodePoint(cp))) missing.push(cp.toString(16));
    }
    expect(missing).toEqual([]);
    for (const ch of 'ɛɔŋƐƆŊɓɗƴƁƊƳ\u0300\u0301\u0302\u0303\u0308\u030C') {
      expect(robotoHas(ch) && !'ŋŊ\u0300\u0301\u0303'.includes(ch), ch).toBe(false);
      expect(dejavu.every((f) => f.hasGlyphForCodePoint(ch.codePointAt(0) as number)), ch).toBe(true);
    }
    expect(roboto.some((f) => f.hasGlyphForCodePoint(0x25b))).toBe(false);
  });

  test.each<[string, { text: string; font?: string }[]]>([
    ['Mbemba', [{ text: 'Mbemba' }]],
    ['Ɛkɔ Ŋgɔma', [{ text: 'Ɛ', font: FALLBACK_FAMILY }, { text: 'k' }, { text: 'ɔ', font: FALLBACK_FAMILY }, { text: ' Ŋg' }, { text: 'ɔ', font: FALLBACK_FAMILY }, { text: 'ma' }]],
    // A letter with an accent Roboto cannot place goes over whole, accent included.
    ['ɛ̃ e\u0302', [{ text: 'ɛ̃', font: FALLBACK_FAMILY }, { text: ' ' }, { text: 'e\u0302', font: FALLBACK_FAMILY }]],
    ['25\u00A0000\u00A0FCFA — « ok »', [{ text: '25\u00A0000\u00A0FCFA — « ok »' }]],
  ])('%j', (text, runs) => {
    expect(fallbackRuns(text)).toEqual(runs);
    expect(needsFallback(text)).toBe(runs.some((r) => r.font));
  });

  test('a definition: texts cut into runs, inline arrays flattened, footers passed through, the rest kept', () => {
    const layout = { hLineWidth: () => 1 };
    const { definition, used } = withFallbackRuns({
      content: [{ text: 'Ɔ' }, { text: ['a', 'ɛ', { text: 'b', bold: true }] }, { table: { body: [[{ text: 'x' }]] }, layout }, { image: 'data:ɛ' }],
      footer: (p: number) => ({ text: `ɔ ${p}` }),
    });
    expect(used).toBe(true);
    expect(definition.content[0]).toEqual({ text: [{ text: 'Ɔ', font: FALLBACK_FAMILY }] });
    expect(definition.content[1]).toEqual({ text: ['a', { text: 'ɛ', font: FALLBACK_FAMILY }, { text: 'b', bold: true }] });
    expect((definition.content[2] as { layout: typeof layout }).layout.hLineWidth()).toBe(1);
    expect(definition.content[3]).toEqual({ image: 'data:ɛ' });
    expect(definition.footer(2)).toEqual({ text: [{ text: 'ɔ', font: FALLBACK_FAMILY }, { text: ' 2' }] });
    expect(withFallbackRuns({ content: [{ text: 'Hôtel' }] }).used).toBe(false);
  });
});
