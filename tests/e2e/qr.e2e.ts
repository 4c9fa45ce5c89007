import { afterAll, beforeAll, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { launchBrowser } from './support/browser';
import { qrDataUri, qrMatrix } from '../../ui/collab/qr';

// Each symbol is drawn by Chromium from its SVG data URI, saved as PNG and read back by zbarimg, a reader
// that shares no code with the encoder.
let browser: Browser;
const dir = mkdtempSync(join(tmpdir(), 'nrv-qr-'));

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const link = 'http://192.168.1.20:47820/rejoindre-equipe?invite=042917';
const text = (n: number, alphabet = 'abcdefghijklmnopqrstuvwxyz0123456789') =>
  Array.from({ length: n }, (_, i) => alphabet[(i * 7) % alphabet.length]).join('');

const CASES: Array<{ label: string; input: string; version: number; expected: string }> = [
  { label: '1 byte', input: 'A', version: 1, expected: 'A' },
  { label: '17 bytes', input: text(17), version: 1, expected: text(17) },
  { label: '18 bytes', input: text(18), version: 2, expected: text(18) },
  { label: '32 bytes', input: text(32), version: 2, expected: text(32) },
  { label: 'join link, 56 bytes', input: link, version: 4, expected: link },
  { label: '106 bytes', input: text(106), version: 5, expected: text(106) },
  { label: '154 bytes', input: text(154), version: 7, expected: text(154) },
  { label: '192 bytes', input: text(192), version: 8, expected: text(192) },
  { label: '250 bytes cut to 192', input: text(250), version: 8, expected: text(250).slice(0, 192) },
  { label: 'accented text (UTF-8 bytes)', input: 'Équipe réception — café', version: 2, expected: 'Équipe réception — café' },
];

test('every symbol decodes to its text with the expected version', async () => {
  const page = await browser.newPage({ viewport: { width: 600, height: 600 } });
  for (const c of CASES) {
    expect(link.length).toBe(56);
    const m = qrMatrix(c.input);
    expect([c.label, m.version, m.size]).toEqual([c.label, c.version, 17 + 4 * c.version]);
    await page.setContent(
      `<body style="margin:0;background:#fff"><img id="q" src="${qrDataUri(c.input, 8 * (m.size + 8))}"></body>`,
    );
    await page.locator('#q').evaluate((img: HTMLImageElement) => img.decode());
    const png = join(dir, `qr-${c.version}-${c.input.length}.png`);
    writeFileSync(png, await page.locator('#q').screenshot());
    const out = execFileSync('zbarimg', ['--quiet', '--raw', '-Sbinary', png]).toString('utf8');
    expect([c.label, out.replace(/\n$/, '')]).toEqual([c.label, c.expected]);
  }
  await page.close();
});

test('the image is the specified SVG: quiet zone, white ground, one dark path', () => {
  const uri = qrDataUri(link);
  expect(uri.startsWith('data:image/svg+xml;charset=utf-8,')).toBe(true);
  const svg = decodeURIComponent(uri.slice(uri.indexOf(',') + 1));
  expect(svg).toContain('width="220" height="220" viewBox="0 0 41 41"');
  expect(svg).toContain('<rect width="100%" height="100%" fill="#FFFFFF"/>');
  // Top-left finder pattern corner at module (0, 0) drawn at (4, 4).
  expect(svg).toMatch(/<path fill="#111318" d="M4,4h1v1h-1zM5,4h1v1h-1z/);
});
