import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useHarness } from './support/harness';

const h = useHarness();

type Display = typeof import('../../ui/shell/display') & typeof import('../../ui/kit/viewport');
type HarnessWindow = Window & { __display: Display; __ready?: boolean };

async function openHarness(width: number, height: number, initial: Record<string, string> = {}): Promise<Page> {
  const page = await h.browser.newPage({ viewport: { width, height } });
  await page.goto(`${h.vite.url}tests/e2e/harness/display.html`);
  await page.waitForFunction(() => (window as unknown as HarnessWindow).__ready === true);
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, initial);
  return page;
}

const rootVar = (page: Page, name: string) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

test('theme and form preferences per account: A dark, B light, A comes back', async () => {
  const page = await openHarness(1280, 800);
  const bodyColour = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(await bodyColour()).toBe('rgb(246, 247, 249)');

  await page.evaluate(() => {
    const d = (window as unknown as HarnessWindow).__display;
    d.applyTheme('sombre', 'A');
    d.applyFormPreferences({ hauteurChampPx: 52, espacementLibellePx: 12 }, 'A');
  });
  expect(await bodyColour()).toBe('rgb(20, 20, 23)');
  expect(await page.getByTestId('a').evaluate((el) => el.getBoundingClientRect().height)).toBe(52);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'display-compte-a-sombre.png') });

  await page.evaluate(() => {
    const d = (window as unknown as HarnessWindow).__display;
    d.applyTheme('clair', 'B');
    d.applyFormPreferences({ hauteurChampPx: 40, espacementLibellePx: 2 }, 'B');
  });
  expect(await bodyColour()).toBe('rgb(246, 247, 249)');
  expect(await rootVar(page, '--orvela-field-height')).toBe('40px');

  // signing in again as A, after a reload
  await page.reload();
  await page.waitForFunction(() => (window as unknown as HarnessWindow).__ready === true);
  const back = await page.evaluate(() => {
    const d = (window as unknown as HarnessWindow).__display;
    const theme = d.readTheme('A');
    const prefs = d.readFormPreferences('A');
    d.applyTheme(theme, 'A');
    d.applyFormPreferences(prefs, 'A');
    return { theme, prefs };
  });
  expect(back).toEqual({ theme: 'sombre', prefs: { hauteurChampPx: 52, espacementLibellePx: 12 } });
  expect(await bodyColour()).toBe('rgb(20, 20, 23)');
  expect(await rootVar(page, '--orvela-field-height')).toBe('52px');
  expect(await rootVar(page, '--orvela-label-gap')).toBe('12px');
  expect(await rootVar(page, '--orvela-status-green')).toBe('#15803d');
  await page.close();
});

test('a phone migrates an unpersonalised 44/8 to 40/2 and keeps a chosen one; fields pair on a line', async () => {
  const record = (personnalise: boolean) =>
    JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: personnalise, versionSchema: 2 });
  const page = await openHarness(390, 780, {
    'orvela-form-affichage-android-A': record(false),
    'orvela-form-affichage-android-B': record(true),
  });
  const result = await page.evaluate(() => {
    const d = (window as unknown as HarnessWindow).__display;
    const phone = d.isPhoneMode();
    const a = d.readFormPreferences('A');
    const b = d.readFormPreferences('B');
    d.applyFormPreferences(a, 'A');
    return { phone, a, b, storedA: JSON.parse(localStorage.getItem('orvela-form-affichage-android-A')!) };
  });
  expect(result.phone).toBe(true);
  expect(result.a).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
  expect(result.b).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
  expect(result.storedA).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 });
  // the two "half" fields share one line on a phone
  const boxes = await page.evaluate(() =>
    ['a', 'b', 'c'].map((id) => {
      const r = document.querySelector(`[data-testid="${id}"]`)!.parentElement!.getBoundingClientRect();
      return { top: Math.round(r.top), width: Math.round(r.width) };
    }),
  );
  expect(boxes[0].top).toBe(boxes[1].top);
  expect(boxes[0].width).toBe(boxes[1].width);
  expect(boxes[2].top).toBeGreaterThan(boxes[0].top);
  await page.close();
});

test('on a phone the keyboard class follows focus, stays while tabbing between inputs, never on a checkbox', async () => {
  const page = await openHarness(390, 780);
  await page.evaluate(() => {
    (window as unknown as { __stop: () => void }).__stop = (window as unknown as HarnessWindow).__display.watchOnScreenKeyboard();
  });
  const hasClass = () => page.evaluate(() => document.documentElement.classList.contains('orvela-kb-open'));
  const barVisible = () => page.getByTestId('barre').isVisible();
  expect(await barVisible()).toBe(true);
  await page.getByTestId('a').click();
  expect(await hasClass()).toBe(true);
  expect(await barVisible()).toBe(false);
  await page.keyboard.press('Tab');
  expect(await page.evaluate(() => document.activeElement?.id)).toBe('b');
  expect(await hasClass()).toBe(true);
  await page.waitForTimeout(100);
  expect(await hasClass()).toBe(true);
  await page.keyboard.press('Tab'); // to the checkbox
  await page.waitForFunction(() => !document.documentElement.classList.contains('orvela-kb-open'));
  expect(await barVisible()).toBe(true);
  await page.evaluate(() => (window as unknown as { __stop: () => void }).__stop());
  await page.close();
});

test('text fitting shrinks a title to its line between the bounds, and can be undone', async () => {
  const page = await openHarness(1280, 800);
  const out = await page.evaluate(() => {
    const fit = (window as unknown as { __textFit: typeof import('../../ui/platform/textFit') }).__textFit;
    const title = document.querySelector<HTMLElement>('[data-testid="titre"]')!;
    const narrow = document.querySelector<HTMLElement>('[data-testid="titre-etroit"]')!;
    // The box is sized from the text itself (70 % of its width at 16.5 px) so that the case holds
    // whatever sans-serif face the machine resolves.
    title.style.fontSize = '16.5px';
    title.style.width = `${Math.round(title.scrollWidth * 0.7)}px`;
    const fitted = fit.fitText(title, 10, 16.5);
    const overflow = title.scrollWidth - title.clientWidth;
    const untouched = fit.fitText(narrow, 10, 16.5);
    fit.clearFittedText(title);
    return { fitted, overflow, untouched, cleared: title.style.fontSize };
  });
  expect(out.fitted.sizePx).toBeLessThan(16.5);
  expect(out.fitted.sizePx).toBeGreaterThanOrEqual(10);
  expect(out.overflow).toBeLessThanOrEqual(0.5);
  expect(out.untouched).toEqual({ sizePx: 16.5, spacingEm: 0 });
  expect(out.cleared).toBe('');
  await page.close();
});

test('the form grid: percentages from 768 px, full lines from 640 to 767 px, pairs on phones', async () => {
  const page = await h.browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${h.vite.url}tests/e2e/harness/display-form.html?module=module2`);
  await page.locator('[data-agencement-adaptatif="1"]').waitFor();
  const measure = () =>
    page.evaluate(() => {
      const grid = document.querySelector('[data-agencement-adaptatif="1"]')!.getBoundingClientRect();
      return [...document.querySelectorAll<HTMLElement>('[data-ligne-form]')].map((el) => {
        const r = el.getBoundingClientRect();
        return {
          cle: el.querySelector('[id^="champ-"]')!.id.slice('champ-'.length),
          top: Math.round(r.top),
          pct: Math.round((r.width / grid.width) * 100),
          col: el.dataset.mobCol,
        };
      });
    });
  const rowsOf = (boxes: { cle: string; top: number }[]) => {
    const rows = new Map<number, string[]>();
    for (const b of boxes) rows.set(b.top, [...(rows.get(b.top) ?? []), b.cle]);
    return [...rows.values()];
  };

  const wide = await measure();
  expect(rowsOf(wide)).toEqual([
    ['numero_fiche', 'date_arrivee', 'date_depart', 'numero_chambre'],
    ['client_nom', 'piece_identite', 'telephone'],
    ['formule', 'quantite', 'prix_unitaire', 'montant_convenu'],
    ['montant_total', 'montant_verse', 'reste_a_payer'],
    ['mode_reglement', 'statut'],
    ['observations'],
  ]);
  expect(wide.filter((b) => ['client_nom', 'piece_identite', 'telephone'].includes(b.cle)).map((b) => b.pct)).toEqual([45, 33, 22]);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'display-grille-1280.png'), fullPage: true });

  await page.setViewportSize({ width: 700, height: 900 });
  const medium = await measure();
  expect(rowsOf(medium).every((row) => row.length === 1)).toBe(true);

  await page.setViewportSize({ width: 390, height: 900 });
  const phone = await measure();
  expect(rowsOf(phone).filter((row) => row.length === 2)).toEqual([
    ['numero_fiche', 'date_arrivee'],
    ['telephone', 'formule'],
    ['reste_a_payer', 'mode_reglement'],
  ]);
  expect(phone.filter((b) => b.col === 'half').every((b) => b.pct === 50)).toBe(true);
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'display-grille-390.png'), fullPage: true });
  await page.close();
});
