import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useHarness } from './support/harness';

const h = useHarness();

const KEY = 'date_arrivee';
const input = (page: Page) => page.getByTestId(`champ-${KEY}`);
const error = (page: Page) => page.getByTestId(`erreur-date-${KEY}`);
const popover = (page: Page) => page.getByTestId(`calendrier-popover-${KEY}`);

async function openHarness(valeur = ''): Promise<Page> {
  const page = await h.browser.newPage({ viewport: { width: 900, height: 700 } });
  const q = valeur ? `?valeur=${encodeURIComponent(valeur)}` : '';
  await page.goto(`${h.vite.url}tests/e2e/harness/datefield.html${q}`);
  await input(page).waitFor();
  return page;
}

async function retype(page: Page, keys: string): Promise<void> {
  await input(page).fill('');
  await input(page).click();
  await page.keyboard.type(keys);
}

test('typing digits: mask and live messages', async () => {
  const page = await openHarness();
  const field = input(page);
  await expect(field.getAttribute('data-date-fr')).resolves.toBe('1');
  await expect(field.getAttribute('inputmode')).resolves.toBe('numeric');
  await expect(field.getAttribute('maxlength')).resolves.toBe('10');
  await expect(field.getAttribute('placeholder')).resolves.toBe('JJ/MM/AAAA');
  await expect(page.locator(`label[for="champ-${KEY}"]`).textContent()).resolves.toBe('Date entrée *');

  await retype(page, '20112026');
  expect(await field.inputValue()).toBe('20/11/2026');
  expect(await page.getByTestId('valeur').textContent()).toBe('20/11/2026');
  expect(await error(page).textContent()).toBe('');

  await retype(page, '32');
  expect(await field.inputValue()).toBe('32');
  expect(await error(page).textContent()).toBe('Le jour doit être compris entre 01 et 31.');
  expect(await field.getAttribute('aria-invalid')).toBe('true');

  await retype(page, '1513');
  expect(await field.inputValue()).toBe('15/13');
  expect(await error(page).textContent()).toBe('Le mois doit être compris entre 01 et 12.');

  await retype(page, '310220');
  await page.keyboard.type('2');
  expect(await field.inputValue()).toBe('31/02/202');
  expect(await error(page).textContent()).toBe('');
  await page.keyboard.type('6');
  expect(await field.inputValue()).toBe('31/02/2026');
  expect(await error(page).textContent()).toBe("La date 31/02/2026 n'existe pas dans le calendrier.");
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'datefield-erreur.png') });

  await retype(page, '15061899');
  expect(await error(page).textContent()).toBe("L'année doit être comprise entre 1900 et 2100.");

  // slashes typed by hand are dropped, and the 8-character text is refused on leaving
  await retype(page, '1/2/2026');
  expect(await field.inputValue()).toBe('12/20/26');
  await page.keyboard.press('Tab');
  expect(await error(page).textContent()).toBe('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');

  // a pasted ISO date
  await field.fill('2026-12-01');
  expect(await field.inputValue()).toBe('01/12/2026');
  expect(await error(page).textContent()).toBe('');

  // emptied and left: the required message
  await field.fill('');
  await page.keyboard.press('Tab');
  expect(await error(page).textContent()).toBe('La date est obligatoire (format JJ/MM/AAAA).');
  expect(await field.getAttribute('aria-invalid')).toBe('true');

  // the form's own message shows once the field has none of its own
  await retype(page, '01122026');
  await page.getByTestId('poser-erreur').click();
  expect(await error(page).textContent()).toBe('Le champ « Date entrée » est obligatoire.');
  await retype(page, '32');
  expect(await error(page).textContent()).toBe('Le jour doit être compris entre 01 et 31.');
  await page.close();
});

test('double click selects the part under the caret', async () => {
  const page = await openHarness('20/11/2026');
  const selectionAfterDoubleClick = (caret: number) =>
    input(page).evaluate((el: HTMLInputElement, c) => {
      el.focus();
      el.setSelectionRange(c, c);
      el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      return [el.selectionStart, el.selectionEnd];
    }, caret);
  expect(await selectionAfterDoubleClick(1)).toEqual([0, 2]);
  expect(await selectionAfterDoubleClick(4)).toEqual([3, 5]);
  expect(await selectionAfterDoubleClick(8)).toEqual([6, 10]);
  await page.close();
});

test('the calendar: decades, month and year lists, choosing a day, today, Escape, outside press, back event', async () => {
  const page = await openHarness('15/06/2026');
  const button = page.getByTestId(`calendrier-${KEY}`);
  expect(await button.getAttribute('title')).toBe('Choisir dans le calendrier (sélection directe année / décennie)');
  expect(await button.getAttribute('aria-label')).toBe('Ouvrir le calendrier pour Date entrée');

  await button.click();
  await popover(page).waitFor();
  expect(await popover(page).getAttribute('role')).toBe('dialog');
  expect(await popover(page).getAttribute('aria-label')).toBe('Calendrier Date entrée');
  expect(await page.getByTestId(`datepicker-${KEY}`).inputValue()).toBe('2026-06-15');
  const month = page.getByTestId(`cal-mois-${KEY}`);
  const year = page.getByTestId(`cal-annee-${KEY}`);
  expect(await month.inputValue()).toBe('5');
  expect(await year.inputValue()).toBe('2026');
  expect(await year.locator('option').count()).toBe(131);
  expect(await month.locator('option').allTextContents()).toEqual([
    'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin', 'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre',
  ]);
  expect(await popover(page).locator('.orvela-cal-weekday').allTextContents()).toEqual(['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di']);
  // June 2026 begins on a Monday: no empty cell; the 15th is highlighted
  expect(await popover(page).locator('.orvela-cal-empty').count()).toBe(0);
  expect(await popover(page).locator('.orvela-cal-day').count()).toBe(30);
  expect(await popover(page).locator('.orvela-cal-day[aria-pressed="true"]').textContent()).toBe('15');

  await page.screenshot({ path: join(SCREENSHOT_DIR, 'datefield-calendrier.png') });
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'sombre'));
  expect(await popover(page).evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(30, 30, 34)');
  await page.screenshot({ path: join(SCREENSHOT_DIR, 'datefield-calendrier-sombre.png') });
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'clair'));

  const minus = page.getByTestId(`cal-decennie-moins-${KEY}`);
  const plus = page.getByTestId(`cal-decennie-plus-${KEY}`);
  expect(await minus.getAttribute('title')).toBe('Reculer de 10 ans');
  expect(await plus.getAttribute('title')).toBe('Avancer de 10 ans');
  await minus.click();
  expect(await year.inputValue()).toBe('2016');
  await year.selectOption('1925');
  await minus.click();
  expect(await year.inputValue()).toBe('1920');
  await minus.click();
  expect(await year.inputValue()).toBe('1920');
  await year.selectOption('2045');
  await plus.click();
  expect(await year.inputValue()).toBe('2050');
  await plus.click();
  expect(await year.inputValue()).toBe('2050');

  // February 2028 (leap year) begins on a Tuesday: one empty cell, 29 days
  await year.selectOption('2028');
  await month.selectOption({ label: 'Février' });
  expect(await popover(page).locator('.orvela-cal-empty').count()).toBe(1);
  expect(await popover(page).locator('.orvela-cal-day').count()).toBe(29);
  await popover(page).getByRole('button', { name: '29', exact: true }).click();
  await popover(page).waitFor({ state: 'detached' });
  expect(await input(page).inputValue()).toBe('29/02/2028');
  expect(await page.getByTestId(`datepicker-${KEY}`).inputValue()).toBe('2028-02-29');

  // reopening shows the chosen month
  await button.click();
  expect(await month.inputValue()).toBe('1');
  expect(await year.inputValue()).toBe('2028');
  await popover(page).getByRole('button', { name: "Aujourd'hui" }).click();
  await popover(page).waitFor({ state: 'detached' });
  const today = await page.evaluate(() => {
    const d = new Date();
    return `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;
  });
  expect(await input(page).inputValue()).toBe(today);
  expect(await error(page).textContent()).toBe('');

  // Escape closes and goes no further
  await button.click();
  await popover(page).waitFor();
  await page.keyboard.press('Escape');
  await popover(page).waitFor({ state: 'detached' });
  expect(await page.evaluate(() => (window as unknown as { __escapeBubbled: number }).__escapeBubbled)).toBe(0);

  // a press outside the field closes (presses inside, like the decade buttons above, do not)
  await button.click();
  await popover(page).waitFor();
  await page.mouse.click(5, 5);
  await popover(page).waitFor({ state: 'detached' });

  // the application's back step closes an open calendar, and only then
  await button.click();
  await popover(page).waitFor();
  expect(await page.locator('.orvela-cal-popover').count()).toBe(1);
  expect(await page.evaluate(() => (window as unknown as { __back: () => boolean }).__back())).toBe(true);
  await popover(page).waitFor({ state: 'detached' });
  expect(await page.evaluate(() => (window as unknown as { __back: () => boolean }).__back())).toBe(false);

  // "Fermer" closes without changing the value
  await button.click();
  await popover(page).getByRole('button', { name: 'Fermer' }).click();
  await popover(page).waitFor({ state: 'detached' });
  expect(await input(page).inputValue()).toBe(today);
  await page.close();
});

test('an invalid value opens the calendar on today; the native picker value comes back as JJ/MM/AAAA', async () => {
  const page = await openHarness('31/02/2026');
  await page.getByTestId(`calendrier-${KEY}`).click();
  const now = await page.evaluate(() => [new Date().getMonth(), new Date().getFullYear()]);
  expect(await page.getByTestId(`cal-mois-${KEY}`).inputValue()).toBe(String(now[0]));
  expect(await page.getByTestId(`cal-annee-${KEY}`).inputValue()).toBe(String(now[1]));
  expect(await page.getByTestId(`datepicker-${KEY}`).inputValue()).toBe('');
  expect(await page.getByTestId(`datepicker-${KEY}`).getAttribute('tabindex')).toBe('-1');
  // what the platform picker would hand back
  await page.getByTestId(`datepicker-${KEY}`).fill('2027-03-09');
  await popover(page).waitFor({ state: 'detached' });
  expect(await input(page).inputValue()).toBe('09/03/2027');
  await page.close();
});

