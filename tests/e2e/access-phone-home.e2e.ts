// A receptionist's phone, through the real binary: the owner loads the examples, starts the Wi-Fi
// server and invites an operator; the phone joins on http://hotel.test:<port> and its home is the
// day's front desk ("Aujourd'hui"); its stays list names each guest and room, and a telephone
// number is found whatever its spacing.
import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { createOwner, fillFirstAccess, inviteCollaborator, serverPort, signInPhone } from './support/team';

const PIN = '246810';
const PHONE = { width: 390, height: 844 };
const settle = { timeout: 20_000, interval: 100 };

const served = useServedApp({ browserArgs: ['--host-resolver-rules=MAP hotel.test 127.0.0.1'] });
const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `access-phone-home-${name}.png`), fullPage: false });

test("an operator's phone opens on the day's front desk and lists guests by name and room", async () => {
  const owner = await served.open(await served.newContext({ width: 1280, height: 900 }));
  await createOwner(owner, PIN, 'Hôtel du Fleuve');
  await owner.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await expect.poll(() => owner.getByTestId('compte-module2').textContent(), settle).toBe('3');

  await owner.getByTestId('barre-laterale').getByRole('button', { name: 'Équipe', exact: true }).click();
  await owner.getByTestId('btn-toggle-wifi').click();
  const port = await serverPort(owner);
  const code = await inviteCollaborator(owner, { nom: 'Olivier Opérateur', identifiant: 'olivier', motDePasse: 'secret1', pin: '135790', role: 'operateur' });

  const phone = await (await served.newContext(PHONE, { isMobile: true, hasTouch: true })).newPage();
  await phone.goto(`http://hotel.test:${port}/rejoindre-equipe?invite=${code}`);
  await fillFirstAccess(phone, { motDePasse: 'secret1', pin: '135790' }, { motDePasse: 'monsecret', pin: '975310' });
  await signInPhone(phone);

  // Home: the hotel's day, read from the server's tables; the books stay with the principal device.
  const today = phone.getByTestId('bloc-aujourdhui');
  await today.waitFor();
  await phone.getByRole('heading', { name: 'Tableau de bord — Hôtel du Fleuve' }).waitFor();
  await expect.poll(() => phone.getByTestId('aujourdhui-chambresLibres').textContent(), settle).toMatch(/^Chambres libres ce soir\d/);
  expect(await today.getByTestId('ouvrir-cloture').count()).toBe(0);
  expect(await today.getByTestId('ouvrir-cloture-journee').count()).toBe(0);
  await shot(phone, 'accueil-390x844');

  // The stays list: the guest and the room under each reference; a number typed any way is found.
  await phone.getByTestId('barre-inferieure').getByRole('button', { name: 'Séjours' }).click();
  const rows = phone.locator('[data-testid="liste-module2"] tbody tr[data-record-id]');
  await expect.poll(() => rows.count(), settle).toBe(3);
  await expect
    .poll(() => rows.filter({ hasText: 'SEJ-NRV-101' }).getByTestId('ligne-client-chambre').textContent(), settle)
    .toBe('CH-201 · M. Rodrigue Ngoma-Bitsindou');
  for (const typed of ['065124830', '06 512']) {
    await phone.getByTestId('recherche-module2').fill(typed);
    await expect.poll(() => rows.count(), settle).toBe(1);
    expect(await rows.first().textContent()).toContain('SEJ-NRV-101');
  }
  await shot(phone, 'recherche-telephone-390x844');
}, 240_000);
