// Three years of a 15-room hotel in Chromium: 60 000 cash movements and 20 000 stays. Times the
// first opening of the cash module against a plain getAll of its table (each in a freshly loaded
// page), reopening it, a save through the form and a write through the store until the list
// shows it, and search keystrokes. Prints figures; asserts no timing.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser } from '../tests/e2e/support/browser';
import { startVite } from '../tests/e2e/support/vite';
import { profiled } from './cpuProfile';

const CASH = 60_000;
const STAYS = 20_000;
const ROUNDS = Number(process.env.SCALE_ROUNDS ?? 3);

async function fill(page: Page) {
  await page.evaluate(
    async ([cash, stays]) => {
      const ws = (window as any).__ws;
      const day = (i: number) => `${String((i % 28) + 1).padStart(2, '0')}/${String(((i >> 5) % 12) + 1).padStart(2, '0')}/${2024 + (i % 3)}`;
      await ws.bulkInsert('module5', cash, (i: number) => ({
        reference_mvt: `CAI-${String(i).padStart(6, '0')}`,
        date_mvt: day(i),
        type_mouvement: ['Entrée', 'Sortie', 'Extra bar / petit-déj', 'Charge hôtel'][i % 4],
        numero_chambre: `CH-${100 + (i % 15)}`,
        designation: i % 4 === 2 ? `Boissons chambre ${100 + (i % 15)}` : `Nuitée client ${i}`,
        receptionniste: ['Awa', 'Prisca', 'Jean-Noël'][i % 3],
        mode_paiement: ['Espèces', 'MTN Mobile Money', 'Airtel Money'][i % 3],
        montant_mvt: 1000 + (i % 50) * 500,
        statut: ['Validé', 'Clôturé', 'En attente', 'À vérifier'][i % 4],
        observations: i % 9 ? '' : 'Écart de caisse signalé à la passation',
      }));
      await ws.bulkInsert('module2', stays, (i: number) => ({
        numero_fiche: `SEJ-${String(i).padStart(5, '0')}`,
        date_arrivee: day(i),
        date_depart: day(i + 1),
        numero_chambre: `CH-${100 + (i % 15)}`,
        client_nom: `Client ${i} Mbemba`,
        piece_identite: `CNI-${i}`,
        telephone: '+242 06 612 34 56',
        formule: 'Nuitée complète',
        quantite: 1 + (i % 4),
        prix_unitaire: 12000 + (i % 5) * 1000,
        montant_verse: 10000,
        mode_reglement: 'Espèces',
        statut: i % 3 ? 'Soldé' : 'En cours',
        observations: i % 7 ? '' : 'Facture demandée pour note de frais',
      }));
    },
    [CASH, STAYS],
  );
}

async function freshPage(page: Page) {
  await page.reload();
  await page.locator('#harness-idle').waitFor();
}

/** From mounting the module to the painted list showing `count` records. */
function openModule(page: Page, module: string, count: number): Promise<number> {
  return page.evaluate(
    async ([m, n]) => {
      const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const line = () => document.querySelector(`[data-testid="module-${m}"] .ws-count`)?.textContent ?? '';
      const t0 = performance.now();
      (window as any).__mount({ module: m });
      const rows = () => n === 0 || document.querySelector(`[data-testid="module-${m}"] tbody tr[data-record-id]`);
      while (!(line().startsWith(`${n} `) && rows())) await frame();
      return performance.now() - t0;
    },
    [module, count] as const,
  );
}

function plainGetAll(page: Page, table: string): Promise<number> {
  return page.evaluate(async (t) => {
    const t0 = performance.now();
    const rows = await new Promise<unknown[]>((resolve, reject) => {
      const open = indexedDB.open('orvela_com_orvela_norvane');
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const req = open.result.transaction(t, 'readonly').objectStore(t).getAll();
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      };
    });
    if (rows.length === 0) throw new Error('table vide');
    return performance.now() - t0;
  }, table);
}

/** Edit the first listed movement through the form: from "Mettre à jour" to the list painted with the new label. */
async function saveThroughForm(page: Page, label: string): Promise<number> {
  await page.locator('[data-testid="modifier-ligne-module5"]').first().click();
  await page.locator('[data-testid="champ-designation"]').fill(label);
  return page.evaluate(async (text) => {
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const list = () => document.querySelector('[data-testid="liste-module5"]');
    const t0 = performance.now();
    document.querySelector<HTMLButtonElement>('[data-testid="bouton-enregistrer"]')!.click();
    while (!(list()?.textContent ?? '').includes(text)) await frame();
    return performance.now() - t0;
  }, label);
}

/** A write through the store (what an import or a pull does) until the open list counts it. */
function storeWrite(page: Page, n: number, expected: number): Promise<number> {
  return page.evaluate(
    async ([i, count]) => {
      const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const line = () => document.querySelector('[data-testid="module-module5"] .ws-count')?.textContent ?? '';
      const t0 = performance.now();
      await (window as any).__ws.upsertRecord('caisse_reception', {
        reference_mvt: `CAI-X${i}`, date_mvt: '01/01/2027', type_mouvement: 'Entrée', designation: `Import ${i}`,
        receptionniste: 'Awa', mode_paiement: 'Espèces', montant_mvt: 5000, statut: 'Validé', est_exemple: false,
      }, 'proprietaire');
      while (!line().startsWith(`${count} `)) await frame();
      return performance.now() - t0;
    },
    [n, expected] as const,
  );
}

function keystrokes(page: Page): Promise<{ median: number; max: number; keys: number; atFull: string; worst: string }> {
  return page.evaluate(async () => {
    const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const input = document.querySelector<HTMLInputElement>('[data-testid="recherche-module5"]')!;
    const queries: string[] = [];
    for (const word of ['client 42', 'boissons', 'ecart']) {
      for (let i = 1; i <= word.length; i++) queries.push(word.slice(0, i));
      for (let i = word.length - 1; i >= 0; i--) queries.push(word.slice(0, i));
    }
    const times: number[] = [];
    const byKey: [string, number][] = [];
    let atFull = '';
    for (const q of queries) {
      const k0 = performance.now();
      input.value = q;
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await frame();
      times.push(performance.now() - k0);
      byKey.push([q, times[times.length - 1]]);
      if (q === 'client 42') atFull = document.querySelector('[data-testid="module-module5"] .ws-count')?.textContent ?? '';
    }
    times.sort((a, b) => a - b);
    const worst = byKey.sort((a, b) => b[1] - a[1]).slice(0, 4).map(([q, t]) => `"${q}" ${t.toFixed(0)} ms`).join(', ');
    return { median: times[Math.floor(times.length / 2)], max: times[times.length - 1], keys: times.length, atFull, worst };
  });
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(0)} ms`;

test('scale: three years of a hotel (60 000 cash movements, 20 000 stays)', async () => {
  const vite = await startVite();
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto(vite.url + 'tests/e2e/harness/workspace.html');
    await page.locator('#harness-idle').waitFor();
    await fill(page);
    // Warm-up, so the dev server's module compilation is not counted.
    await freshPage(page);
    await openModule(page, 'module1', 0);

    // First opening and its peer, each in a freshly loaded page, alternating.
    const getAlls: number[] = [];
    const opens: number[] = [];
    for (let i = 0; i < ROUNDS; i++) {
      await freshPage(page);
      getAlls.push(await plainGetAll(page, 'caisse_reception'));
      await freshPage(page);
      opens.push(await profiled(page, `scale-open-${i}`, () => openModule(page, 'module5', CASH)));
    }
    const staysFirst = await openModule(page, 'module2', STAYS);

    const reopens: number[] = [];
    for (let i = 0; i < ROUNDS; i++) {
      await openModule(page, 'module1', 0);
      reopens.push(await openModule(page, 'module5', CASH));
    }

    // A person needs about a second to reach the search field after the list appears.
    await page.waitForTimeout(1000);
    const keys = await profiled(page, 'scale-keys', () => keystrokes(page));

    const saves: number[] = [];
    for (let i = 0; i < ROUNDS; i++) saves.push(await profiled(page, `scale-save-${i}`, () => saveThroughForm(page, `Correction passation ${i}`)));
    const writes: number[] = [];
    for (let i = 0; i < ROUNDS; i++) writes.push(await profiled(page, `scale-write-${i}`, () => storeWrite(page, i, CASH + 1 + i)));
    const reopenAfterWrites = (await openModule(page, 'module1', 0), await openModule(page, 'module5', CASH + ROUNDS));

    const g = median(getAlls);
    const o = median(opens);
    console.log(
      [
        `scale: first open of ${CASH} cash movements (median of ${ROUNDS}, fresh page each): ${ms(o)} | plain getAll of the table (fresh page): ${ms(g)} | ratio ${(o / g).toFixed(2)}x (aim <= 1.2x)  [opens ${opens.map(ms).join(', ')}; getAll ${getAlls.map(ms).join(', ')}]`,
        `scale: first open of ${STAYS} stays (cash table already in memory): ${ms(staysFirst)}`,
        `scale: reopen of the cash module, median of ${ROUNDS}: ${ms(median(reopens))} (max ${ms(Math.max(...reopens))}; after ${ROUNDS * 2} writes: ${ms(reopenAfterWrites)}; aim < 300 ms) | ratio to plain getAll ${(median(reopens) / g).toFixed(2)}x`,
        `scale: save through the form to list updated, median of ${ROUNDS}: ${ms(median(saves))} (max ${ms(Math.max(...saves))}; aim < 200 ms)`,
        `scale: store write (import/pull path) to list updated, median of ${ROUNDS}: ${ms(median(writes))} (max ${ms(Math.max(...writes))})`,
        `scale: search keystroke to painted list over ${CASH}, ${keys.keys} keys: median ${ms(keys.median)}, max ${ms(keys.max)} (aim < 100 ms at worst) [slowest: ${keys.worst}]`,
      ].join('\n'),
    );
    // "client 42" matches "Nuitée client 42", 420-429, 4200-4299 and 42000-42999 (those not bar sales).
    expect(keys.atFull).toMatch(/^\d+ éléments$/);
    await context.close();
  } finally {
    await browser.close();
    await vite.close();
  }
}, 1_800_000);
