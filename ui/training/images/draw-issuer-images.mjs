// Draws the issuer's logo, signature and stamp (our own artwork, drawn here with a canvas in
// Debian's Chromium) into public/medias/logos/. Run once from the repository root:
//   node ui/training/images/draw-issuer-images.mjs
import { writeFileSync, mkdirSync } from 'node:fs';
import { chromium } from 'playwright-core';

const OUT = 'public/medias/logos';
const NAVY = '#1D3F91';
const GOLD = '#E8A808';

function drawLogo({ NAVY, GOLD }) {
  const c = document.createElement('canvas');
  c.width = 292; c.height = 147;
  const g = c.getContext('2d');
  // A key ring: the navy circle of the "O" with a gold key bit, then the name.
  g.lineWidth = 14; g.strokeStyle = NAVY;
  g.beginPath(); g.arc(62, 62, 38, 0, Math.PI * 2); g.stroke();
  g.strokeStyle = GOLD; g.lineWidth = 14; g.lineCap = 'round';
  g.beginPath(); g.arc(62, 62, 38, -0.35 * Math.PI, 0.15 * Math.PI); g.stroke();
  g.fillStyle = GOLD;
  g.fillRect(94, 86, 10, 40); g.fillRect(104, 108, 14, 8); g.fillRect(104, 120, 10, 6);
  g.fillStyle = NAVY; g.font = 'bold 38px sans-serif'; g.textBaseline = 'alphabetic';
  g.fillText('ORVELA', 124, 76, 160);
  g.fillStyle = GOLD; g.fillRect(124, 90, 156, 5);
  g.fillStyle = '#475569'; g.font = 'italic 15px sans-serif';
  g.fillText('Formation officielle', 126, 118);
  return c.toDataURL('image/png');
}

function drawSignature() {
  const c = document.createElement('canvas');
  c.width = 460; c.height = 356;
  const g = c.getContext('2d');
  g.strokeStyle = '#1b2a6b'; g.lineCap = 'round'; g.lineJoin = 'round';
  // A looping hand-written "M" and "Nd…" with a final flourish, pen pressure varied by width.
  const strokes = [
    [5, [[40, 230], [60, 120], [90, 90], [100, 200], [120, 95], [150, 80], [160, 210], [175, 170]]],
    [4, [[175, 170], [200, 120], [230, 215], [250, 120], [262, 200], [290, 150], [300, 205]]],
    [3.5, [[300, 205], [330, 110], [345, 60], [335, 200], [360, 160], [385, 190], [400, 150]]],
    [3, [[30, 270], [140, 240], [260, 250], [330, 238], [430, 215]]],
    [2.5, [[380, 120], [395, 128]]],
  ];
  for (const [w, pts] of strokes) {
    g.lineWidth = w;
    g.beginPath(); g.moveTo(pts[0][0], pts[0][1]);
    for (let i = 1; i < pts.length - 1; i++) {
      const mx = (pts[i][0] + pts[i + 1][0]) / 2, my = (pts[i][1] + pts[i + 1][1]) / 2;
      g.quadraticCurveTo(pts[i][0], pts[i][1], mx, my);
    }
    const last = pts[pts.length - 1]; g.lineTo(last[0], last[1]); g.stroke();
  }
  return c.toDataURL('image/png');
}

function drawStamp(NAVY) {
  const c = document.createElement('canvas');
  c.width = 440; c.height = 442;
  const g = c.getContext('2d');
  const cx = 220, cy = 221;
  g.globalAlpha = 0.85; g.strokeStyle = NAVY; g.fillStyle = NAVY;
  g.lineWidth = 10; g.beginPath(); g.arc(cx, cy, 205, 0, Math.PI * 2); g.stroke();
  g.lineWidth = 4; g.beginPath(); g.arc(cx, cy, 185, 0, Math.PI * 2); g.stroke();
  g.lineWidth = 4; g.beginPath(); g.arc(cx, cy, 118, 0, Math.PI * 2); g.stroke();
  // Text around the ring.
  const ring = (text, radius, start, sweep) => {
    g.font = 'bold 34px sans-serif'; g.textAlign = 'center'; g.textBaseline = 'middle';
    const step = sweep / (text.length - 1);
    for (let i = 0; i < text.length; i++) {
      const a = start + i * step;
      g.save(); g.translate(cx + radius * Math.cos(a), cy + radius * Math.sin(a)); g.rotate(a + Math.PI / 2);
      g.fillText(text[i], 0, 0); g.restore();
    }
  };
  ring('ORVELA • FORMATION', 152, -Math.PI * 0.92, Math.PI * 0.84);
  g.font = 'bold 30px sans-serif';
  const bottom = 'BRAZZAVILLE';
  const step = (Math.PI * 0.5) / (bottom.length - 1);
  for (let i = 0; i < bottom.length; i++) {
    const a = Math.PI * 0.75 - i * step;
    g.save(); g.translate(cx + 152 * Math.cos(a), cy + 152 * Math.sin(a)); g.rotate(a - Math.PI / 2);
    g.fillText(bottom[i], 0, 0); g.restore();
  }
  // Centre: a five-pointed star over the word.
  g.beginPath();
  for (let i = 0; i < 10; i++) {
    const r = i % 2 ? 18 : 42, a = -Math.PI / 2 + (i * Math.PI) / 5;
    g.lineTo(cx + r * Math.cos(a), cy - 36 + r * Math.sin(a));
  }
  g.closePath(); g.fill();
  g.font = 'bold 36px sans-serif'; g.fillText('CERTIFIÉ', cx, cy + 34);
  g.font = 'bold 22px sans-serif'; g.fillText('NRV', cx, cy + 72);
  return c.toDataURL('image/png');
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  const images = {
    'orvela-emetteur.png': await page.evaluate(drawLogo, { NAVY, GOLD }),
    'orvela-signature.png': await page.evaluate(drawSignature),
    'orvela-cachet.png': await page.evaluate(drawStamp, NAVY),
  };
  mkdirSync(OUT, { recursive: true });
  for (const [name, url] of Object.entries(images)) writeFileSync(`${OUT}/${name}`, Buffer.from(url.split(',')[1], 'base64'));
} finally {
  await browser.close();
}
