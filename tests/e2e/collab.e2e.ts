// Collaboration end to end through the real binary: the owner (browser mode) starts the server
// and invites a collaborator; a phone-sized context that holds no browser-mode cookie opens the
// join link on http://hotel.test:<port> (not a secure context, as on a real phone), joins, and
// creates a stay that reaches the owner's list and journal. Then offline queueing across a
// reload, and revocation.
import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { createOwner, inviteCollaborator } from './support/team';

const PIN = '246810';
const STAYS = 'Séjours, passages et registre';
const ROOMS = 'Chambres et tarifs';
const PHONE = { width: 390, height: 844 };
const settle = { timeout: 20_000, interval: 100 };

const served = useServedApp({ browserArgs: ['--host-resolver-rules=MAP hotel.test 127.0.0.1'] });

const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `collab-${name}.png`), fullPage: false });
const count = (l: Locator, n: number) => expect.poll(() => l.count(), settle).toBe(n);

async function ownerPage(): Promise<Page> {
  const page = await served.open(await served.newContext({ width: 1280, height: 900 }));
  await createOwner(page, PIN);
  await page.getByTestId('ecran-accueil').waitFor();
  return page;
}

async function storedJournal(page: Page): Promise<{ utilisateur: string; action: string; cible: string }[]> {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('orvela_com_orvela_norvane');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const req = open.result.transaction('journal', 'readonly').objectStore('journal').getAll();
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        };
      }),
  );
}

/** The phone's stays, as [fiche, est_formation]: in its own store, or in the server's snapshot. */
async function phoneStays(page: Page, where: 'local' | 'serveur'): Promise<[string, boolean][]> {
  return page.evaluate(async (w) => {
    let rows: { numero_fiche: string; est_formation: boolean }[];
    if (w === 'serveur') {
      const token = sessionStorage.getItem('orvela-wifi-secondary-token') ?? '';
      const r = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${token}` } });
      rows = (await r.json()).tables.sejours_passages;
    } else {
      rows = await new Promise((resolve, reject) => {
        const open = indexedDB.open('orvela_com_orvela_norvane');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const req = open.result.transaction('sejours_passages', 'readonly').objectStore('sejours_passages').getAll();
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
        };
      });
    }
    return rows.map((x) => [x.numero_fiche, x.est_formation === true] as [string, boolean]);
  }, where);
}

const ddmmyyyy = (d: Date) => `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;

/** A one-night stay from today, each in its own room (a night formula needs a departure after its arrival). */
async function fillStay(page: Page, fiche: string, client: string, room: string) {
  const today = new Date();
  await page.getByTestId('champ-numero_fiche').fill(fiche);
  await page.getByTestId('champ-date_arrivee').fill(ddmmyyyy(today));
  await page.getByTestId('champ-date_depart').fill(ddmmyyyy(new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1)));
  await page.getByTestId('champ-numero_chambre').fill(room);
  await page.getByTestId('champ-client_nom').fill(client);
  await page.getByTestId('champ-piece_identite').fill('CNI-' + fiche);
  await page.getByTestId('champ-telephone').fill('+242 06 612 34 56');
  await page.getByTestId('champ-quantite').fill('1');
  await page.getByTestId('champ-prix_unitaire').fill('15000');
  await page.getByTestId('champ-montant_verse').fill('0');
}

/**
 * A room, from the rooms module already open: a stay names a room that exists. Marked in use, so
 * that a stay checking in changes nothing more than itself (the queue counts below stay one each).
 */
async function addRoom(page: Page, numero: string) {
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-numero_chambre').fill(numero);
  await page.getByTestId('champ-statut').selectOption('Occupée');
  await page.getByTestId('champ-equipements').fill('Ventilateur, TV');
  await page.getByTestId('champ-quantite_stock').fill('1');
  await page.getByTestId('champ-tarif_passage').fill('5000');
  await page.getByTestId('champ-prix_unitaire').fill('15000');
  await page.getByTestId('bouton-enregistrer').click();
  await count(page.getByTestId('liste-module1').getByText(numero, { exact: true }), 1);
}

test('owner invites, a phone joins on an insecure page, its stay reaches the owner; offline queue; revocation', async () => {
  const owner = await ownerPage();
  // The hotel's rooms, in the phone's first snapshot.
  await owner.getByTestId('barre-laterale').getByRole('button', { name: ROOMS, exact: true }).click();
  for (const numero of ['101', '103']) await addRoom(owner, numero);
  await owner.getByTestId('barre-laterale').getByRole('button', { name: 'Équipe', exact: true }).click();
  const badge = owner.getByTestId('badge-serveur-wifi');
  await expect.poll(() => badge.textContent(), settle).toBe('Serveur Wi-Fi arrêté');

  // Start the server, then create the collaborator: the invitation is made on the server's address.
  await owner.getByTestId('btn-toggle-wifi').click();
  await expect.poll(() => badge.textContent(), settle).toMatch(/^Actif · http:\/\/[\d.]+:\d+$/);
  const port = Number(/:(\d+)$/.exec((await badge.textContent()) ?? '')![1]);
  await expect.poll(() => owner.getByTestId('message-equipe').textContent(), settle).toContain('Partage Wi-Fi local actif sur http://');
  const code = await inviteCollaborator(owner, { nom: 'Awa Diallo', identifiant: 'awa', motDePasse: 'secret1', pin: '135790' });
  expect(code).toMatch(/^\d{6}$/);
  expect(await owner.getByTestId('lien-invitation-genere').textContent()).toMatch(new RegExp(`^http://[\\d.]+:${port}/rejoindre-equipe\\?invite=${code}$`));
  await shot(owner, 'equipe-serveur-actif');

  // The phone: no browser-mode cookie, a non-loopback name (no crypto.subtle).
  const phoneContext = await served.newContext(PHONE, { isMobile: true, hasTouch: true });
  const phone = await phoneContext.newPage();
  await phone.goto(`http://hotel.test:${port}/rejoindre-equipe?invite=${code}`);
  await phone.getByTestId('ecran-rejoindre-equipe').waitFor();
  expect(await phone.evaluate(() => [isSecureContext, typeof crypto.subtle])).toEqual([false, 'undefined']);
  expect(await phone.getByTestId('wifi-input-code').inputValue()).toBe(code);
  await shot(phone, 'rejoindre-390x844');
  await phone.getByTestId('btn-verifier-invitation-wifi').click();
  await phone.getByTestId('bloc-personnalisation-premier-acces').waitFor();
  expect(await phone.getByTestId('wifi-login-identifiant').getAttribute('readonly')).not.toBeNull();
  await phone.getByTestId('wifi-login-mdp').fill('secret1');
  await phone.getByTestId('wifi-login-pin').fill('135790');
  await phone.getByTestId('wifi-new-mdp').fill('monsecret');
  await phone.getByTestId('wifi-new-mdp-confirm').fill('monsecret');
  await phone.getByTestId('wifi-new-pin').fill('135790');
  await phone.getByTestId('wifi-new-pin-confirm').fill('135790');
  await phone.getByTestId('btn-connexion-collaborateur-wifi').click();
  await expect.poll(() => phone.getByTestId('erreur-rejoindre').textContent(), settle).toBe(
    'Choisissez un PIN personnel différent du PIN initial.',
  );
  await phone.getByTestId('wifi-new-pin').fill('975310');
  await phone.getByTestId('wifi-new-pin-confirm').fill('975310');
  await shot(phone, 'premier-acces-390x844');
  await phone.getByTestId('btn-connexion-collaborateur-wifi').click();
  await phone.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
  expect(await phone.getByTestId('statut-wifi-secondaire').textContent()).toContain('Connecté au Wi-Fi équipe · Awa Diallo');
  // The digests came from the derivation worker (no WebCrypto on this page).
  expect(await phone.evaluate(() => performance.getEntriesByType('resource').some((e) => e.name.includes('pbkdf2Fast.worker')))).toBe(true);

  // One stay from the phone.
  await phone.getByTestId('btn-menu-modules').click();
  await phone.getByTestId('tiroir-modules').getByRole('button', { name: STAYS, exact: true }).click();
  await phone.getByTestId('ajouter-module2').click();
  await fillStay(phone, 'F-WIFI-1', 'Mme Téléphone', '101');
  await phone.getByTestId('bouton-enregistrer').click();
  await shot(phone, 'espace-module-390x844');

  // The owner's list shows it within a few seconds, journalled under the collaborator.
  await owner.getByTestId('barre-laterale').getByRole('button', { name: STAYS, exact: true }).click();
  await count(owner.getByTestId('module-module2').getByText('F-WIFI-1'), 1);
  const journal = await storedJournal(owner);
  expect(journal.some((e) => e.action === 'CREATION' && e.utilisateur === 'awa' && e.cible.startsWith('sejours_passages:'))).toBe(true);
  // The first-access credentials reached the owner's accounts.
  await owner.getByTestId('barre-laterale').getByRole('button', { name: 'Équipe', exact: true }).click();
  await count(owner.getByTestId('ecran-equipe').locator('tbody tr').filter({ hasText: 'awa' }).getByText('Personnalisé'), 1);
  await count(owner.getByRole('button', { name: 'Révoquer cet appareil' }), 1);

  // Training on the phone: the stay is written into the phone's own store, flagged, and never
  // sent (nothing queued, absent from the server's snapshot and, below, from the owner's list).
  await phone.getByTestId('ajouter-module2').click();
  await phone.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
  await phone.getByTestId('bandeau-formation').waitFor();
  // A trainee's stay is in a training room.
  await phone.getByTestId('btn-menu-modules').click();
  await phone.getByTestId('tiroir-modules').getByRole('button', { name: ROOMS, exact: true }).click();
  await addRoom(phone, '102');
  await phone.getByTestId('btn-menu-modules').click();
  await phone.getByTestId('tiroir-modules').getByRole('button', { name: STAYS, exact: true }).click();
  await phone.getByTestId('ajouter-module2').click();
  await fillStay(phone, 'F-FORM-1', 'Mme Stagiaire', '102');
  await phone.getByTestId('bouton-enregistrer').click();
  await count(phone.getByTestId('liste-module2').getByText('F-FORM-1'), 1);
  await shot(phone, 'formation-390x844');
  expect(await phone.getByTestId('compteur-brouillons-wifi').count()).toBe(0);
  expect(await phoneStays(phone, 'local')).toEqual([['F-FORM-1', true]]);
  expect((await phoneStays(phone, 'serveur')).map(([f]) => f)).toEqual(['F-WIFI-1']);
  await phone.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
  await count(phone.getByTestId('bandeau-formation'), 0);
  await count(phone.getByTestId('liste-module2').getByText('F-WIFI-1'), 1);
  expect(await phone.getByTestId('liste-module2').textContent()).not.toContain('F-FORM-1');

  // Server stopped: the phone's change is queued, counted, kept across a reload, sent on return.
  await owner.getByTestId('btn-toggle-wifi').click();
  await expect.poll(() => badge.textContent(), settle).toBe('Serveur Wi-Fi arrêté');
  await phone.getByTestId('ajouter-module2').click();
  await fillStay(phone, 'F-WIFI-2', 'M. Horsligne', '103');
  await phone.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => phone.getByTestId('compteur-brouillons-wifi').textContent(), settle).toContain('1 opération(s) en attente');
  expect(await phone.getByTestId('statut-wifi-secondaire').textContent()).toContain('Hors ligne (brouillons locaux actifs)');
  await shot(phone, 'hors-ligne-390x844');
  await owner.getByTestId('btn-toggle-wifi').click();
  await expect.poll(() => badge.textContent(), settle).toMatch(new RegExp(`^Actif · http://[\\d.]+:${port}$`));
  // The page itself comes from the server: reloaded once it is back, the phone resumes its
  // session with the queued stay still counted, then the periodic exchange sends it. Sending is
  // held back until the count has been read, or the first exchange may empty the queue first.
  await phone.route('**/api/wifi/mutate', (route) => route.abort('connectionrefused'));
  await phone.reload();
  await phone.getByTestId('banniere-wifi-secondaire').waitFor();
  await expect.poll(() => phone.getByTestId('compteur-brouillons-wifi').textContent(), settle).toContain('1 opération(s) en attente');
  await phone.unroute('**/api/wifi/mutate');
  await count(phone.getByTestId('compteur-brouillons-wifi'), 0);
  await owner.getByTestId('barre-laterale').getByRole('button', { name: STAYS, exact: true }).click();
  await count(owner.getByTestId('module-module2').getByText('F-WIFI-2'), 1);
  expect(await owner.getByTestId('module-module2').textContent()).not.toContain('F-FORM-1');

  // Both sides edit F-WIFI-1: the phone's save meets 409, the conflict dialog opens, keeping the
  // local version stores it on the server above both versions, and it reaches the owner.
  const phoneVersion = () =>
    phone.evaluate(async () => {
      const token = sessionStorage.getItem('orvela-wifi-secondary-token') ?? '';
      const r = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${token}` } });
      const body = await r.json();
      return Number(body.tables.sejours_passages.find((x: { numero_fiche: string }) => x.numero_fiche === 'F-WIFI-1').version_enregistrement);
    });
  const before = await phoneVersion();
  await phone.getByTestId('btn-menu-modules').click();
  await phone.getByTestId('tiroir-modules').getByRole('button', { name: STAYS, exact: true }).click();
  await phone.getByTestId('liste-module2').getByRole('row').filter({ hasText: 'F-WIFI-1' }).getByTestId('btn-actions-ligne-module2').click();
  await phone.getByTestId('menu-actions-ligne-module2').getByRole('button', { name: "Modifier l'enregistrement" }).click();
  await phone.getByTestId('champ-client_nom').fill('Mme Portable');
  await owner.getByTestId('module-module2').getByRole('row').filter({ hasText: 'F-WIFI-1' }).getByRole('button', { name: 'Ouvrir' }).click();
  await owner.getByTestId('modifier-fiche-module2').click();
  await owner.getByTestId('champ-client_nom').fill('Mme Bureau');
  await owner.getByTestId('bouton-enregistrer').click();
  await expect.poll(phoneVersion, settle).toBeGreaterThan(before);
  const ownerVersion = await phoneVersion();
  await phone.getByTestId('bouton-enregistrer').click();
  await phone.getByTestId('dialogue-conflit').waitFor();
  await shot(phone, 'conflit-390x844');
  await phone.getByTestId('btn-garder-locale').click();
  await count(phone.getByTestId('dialogue-conflit'), 0);
  await expect.poll(phoneVersion, settle).toBeGreaterThan(ownerVersion);
  await count(owner.getByTestId('module-module2').getByText('Mme Portable'), 1);

  // Revocation reaches the phone at its next exchange.
  await owner.getByTestId('barre-laterale').getByRole('button', { name: 'Équipe', exact: true }).click();
  await owner.getByRole('button', { name: 'Révoquer cet appareil' }).click();
  await expect.poll(() => owner.getByTestId('message-equipe').textContent(), settle).toMatch(/^Appareil « awa \(.+\) » déconnecté et révoqué immédiatement\.$/);
  await phone.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: 20_000 });
  expect(await phone.getByTestId('erreur-rejoindre').textContent()).toBe('Session révoquée par le Propriétaire.');
  // The identifier of the last account signed in is offered again, never its PIN or password.
  await phone.getByTestId('onglet-connexion-directe').click();
  expect(await phone.getByTestId('wifi-login-identifiant').inputValue()).toBe('awa');
  expect([await phone.getByTestId('wifi-login-pin').inputValue(), await phone.getByTestId('wifi-login-mdp').inputValue()]).toEqual(['', '']);
  const kept = await phone.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  expect([kept.includes('monsecret'), kept.includes('975310')]).toEqual([false, false]);
  await shot(phone, 'reconnexion-identifiant-390x844');
});
