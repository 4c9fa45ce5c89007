// A receptionist's phone, through the real binary: the owner loads the examples, starts the Wi-Fi
// server and invites an operator; the phone joins on http://hotel.test:<port> and its home is the
// day's front desk ("Aujourd'hui"); its stays list names each guest and room, and a telephone
// number is found whatever its spacing.
import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';

const PIN = '246810';
const PHONE = { width: 390, height: 844 };
const settle = { timeout: 20_000, interval: 100 };

const served = useServedApp({ browserArgs: ['--host-resolver-rules=MAP hotel.test 127.0.0.1'] });
const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `access-phone-home-${name}.png`), fullPage: false });

test("an operator's phone opens on the day's front desk and lists guests by name and room", async () => {
  const owner = await served.open(await served.newContext({ width: 1280, height: 900 }));
  await owner.getByLabel('Nom de votre hôtel').fill('Hôtel du Fleuve');
  await owner.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await owner.getByLabel('Confirmer le code PIN *').fill(PIN);
  await owner.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await owner.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await expect.poll(() => owner.getByTestId('compte-module2').textContent(), settle).toBe('3');

  await owner.getByTestId('barre-laterale').getByRole('button', { name: 'Équipe', exact: true }).click();
  const badge = owner.getByTestId('badge-serveur-wifi');
  await owner.getByTestId('btn-toggle-wifi').click();
  await expect.poll(() => badge.textContent(), settle).toMatch(/^Actif · http:\/\/[\d.]+:\d+$/);
  const port = Number(/:(\d+)$/.exec((await badge.textContent()) ?? '')![1]);
  await owner.getByLabel('Nom complet *').fill('Olivier Opérateur');
  await owner.getByLabel('Identifiant *').fill('olivier');
  await owner.getByLabel('Mot de passe *').fill('secret1');
  await owner.getByLabel('PIN (6 chiffres) *').fill('135790');
  await owner.getByLabel('Confirmer le PIN *').fill('135790');
  await owner.getByLabel('Rôle').selectOption('operateur');
  await owner.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
  const code = (await owner.getByTestId('code-invitation-genere').textContent()) ?? '';

  const phone = await (await served.newContext(PHONE, { isMobile: true, hasTouch: true })).newPage();
  await phone.goto(`http://hotel.test:${port}/rejoindre-equipe?invite=${code}`);
  await phone.getByTestId('btn-verifier-invitation-wifi').click();
  await phone.getByTestId('bloc-personnalisation-premier-acces').waitFor();
  await phone.getByTestId('wifi-login-mdp').fill('secret1');
  await phone.getByTestId('wifi-login-pin').fill('135790');
  await phone.getByTestId('wifi-new-mdp').fill('monsecret');
  await phone.getByTestId('wifi-new-mdp-confirm').fill('monsecret');
  await phone.getByTestId('wifi-new-pin').fill('975310');
  await phone.getByTestId('wifi-new-pin-confirm').fill('975310');
  await phone.getByTestId('btn-connexion-collaborateur-wifi').click();
  await phone.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });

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
