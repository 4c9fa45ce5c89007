// Phones at scale through the real binary: the owner's database holds 20 000 records (three years
// of stays and the rooms they name), a phone on http://hotel.test:<port> joins, shows its first
// load's progress, then follows a change made on the owner's computer through answers to
// `?depuis=<revision>` (what changed, or nothing), never the whole snapshot again.
import { expect, test } from 'vitest';
import { join } from 'node:path';
import type { Locator, Page, Response } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { createOwner, fillFirstAccess, inviteCollaborator } from './support/team';

const PIN = '246810';
const STAYS_MODULE = 'Séjours, passages et registre';
const PHONE = { width: 390, height: 844 };
const ROOMS = 15;
const STAYS = 20_000 - ROOMS;
const settle = { timeout: 30_000, interval: 100 };

const served = useServedApp({ browserArgs: ['--host-resolver-rules=MAP hotel.test 127.0.0.1'] });

const count = (l: Locator, n: number) => expect.poll(() => l.count(), settle).toBe(n);
const shot = (page: Page, name: string) => page.screenshot({ path: join(SCREENSHOT_DIR, `collab-delta-${name}.png`), fullPage: false });

/** The rooms and stays written straight into the owner's database, in one transaction per table. */
async function fillOwnerDatabase(page: Page): Promise<void> {
  await page.evaluate(
    async ([rooms, stays]) => {
      const db: IDBDatabase = await new Promise((resolve, reject) => {
        const open = indexedDB.open('orvela_com_orvela_norvane');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => resolve(open.result);
      });
      const at = '2025-01-01T08:00:00.000Z';
      const envelope = (id: string) => ({ id, op_uuid: `charge-${id}`, version_enregistrement: 1, cree_le: at, modifie_le: at, est_exemple: false, est_formation: false });
      const day = (i: number) => `${String((i % 28) + 1).padStart(2, '0')}/${String(((i >> 5) % 12) + 1).padStart(2, '0')}/${2023 + (i % 3)}`;
      const put = (table: string, rows: object[]) =>
        new Promise<void>((resolve, reject) => {
          const tx = db.transaction(table, 'readwrite');
          const store = tx.objectStore(table);
          for (const r of rows) store.put(r);
          tx.oncomplete = () => resolve();
          tx.onerror = () => reject(tx.error);
        });
      const roomNumber = (i: number) => (i === rooms - 1 ? 'CH-900' : `CH-${100 + i}`);
      await put(
        'chambres_hotel',
        Array.from({ length: rooms }, (_, i) => ({
          ...envelope(`room-${i}`),
          numero_chambre: roomNumber(i),
          categorie: 'Standard ventilée',
          etage_zone: 'Rez-de-chaussée',
          equipements: 'Ventilateur, TV',
          quantite_stock: 1,
          tarif_passage: 5000,
          prix_unitaire: 15000,
          date_maj: '01/01/2025',
          statut: 'Libre & prête',
        })),
      );
      await put(
        'sejours_passages',
        Array.from({ length: stays }, (_, i) => ({
          ...envelope(`stay-${i}`),
          numero_fiche: `SEJ-${String(i).padStart(5, '0')}`,
          date_arrivee: day(i),
          date_depart: day(i + 1),
          numero_chambre: roomNumber(i % (rooms - 1)),
          client_nom: `Client ${i} Mbemba`,
          piece_identite: `CNI-${i}`,
          telephone: '+242 06 612 34 56',
          formule: 'Nuitée complète',
          quantite: 1,
          prix_unitaire: 15000,
          montant_verse: 15000,
          mode_reglement: 'Espèces',
          // Three years of stays gone: closed, so that none is still in house.
          statut: 'Clôturé',
        })),
      );
      db.close();
    },
    [ROOMS, STAYS] as const,
  );
}

const ddmmyyyy = (d: Date) => `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;

interface SnapshotRead {
  url: string;
  kind: 'entier' | 'delta' | 'inchange' | 'autre';
  bytes: number;
  fiches: string[];
}

/** Every snapshot answer the phone received, sorted by what it was. */
function watchSnapshots(page: Page): SnapshotRead[] {
  const reads: SnapshotRead[] = [];
  page.on('response', (res: Response) => {
    if (!res.url().includes('/api/wifi/snapshot')) return;
    void res
      .text()
      .then((text) => {
        const body = JSON.parse(text) as Record<string, unknown>;
        const kind = body.delta === true ? 'delta' : body.inchange === true ? 'inchange' : body.tables ? 'entier' : 'autre';
        const stays = (body.tables as Record<string, { upserts?: { numero_fiche?: string }[] }> | undefined)?.sejours_passages;
        const fiches = kind === 'delta' ? (stays?.upserts ?? []).map((r) => String(r.numero_fiche)) : [];
        reads.push({ url: res.url(), kind, bytes: text.length, fiches });
      })
      .catch(() => undefined);
  });
  return reads;
}

test('a phone joins a server of 20 000 records, then follows the owner by deltas', async () => {
  const owner = await served.open(await served.newContext({ width: 1280, height: 900 }));
  await createOwner(owner, PIN);
  await owner.getByTestId('ecran-accueil').waitFor();
  await fillOwnerDatabase(owner);
  // Read again from the database once: the tables are read once per run.
  await owner.reload();
  const unlock = owner.getByLabel('Code PIN (6 chiffres) *');
  await owner.getByTestId('ecran-accueil').or(unlock).waitFor({ timeout: 60_000 });
  if (await unlock.isVisible()) {
    await unlock.fill(PIN);
    await owner.getByRole('button', { name: "Déverrouiller l'application" }).click();
    await owner.getByTestId('ecran-accueil').waitFor();
  }

  // Before sharing starts, a new invitation has nothing to share yet.
  await owner.getByTestId('barre-laterale').getByRole('button', { name: 'Équipe', exact: true }).click();
  const badge = owner.getByTestId('badge-serveur-wifi');
  await expect.poll(() => badge.textContent(), settle).toBe('Serveur Wi-Fi arrêté');
  const code = await inviteCollaborator(owner, { nom: 'Awa Diallo', identifiant: 'awa', motDePasse: 'secret1', pin: '135790' });
  expect(code).toMatch(/^\d{6}$/);
  await owner.getByTestId('invitation-partage-inactif').waitFor();
  expect([await owner.getByTestId('lien-invitation-genere').count(), await owner.getByTestId('qr-invitation-wifi').count()]).toEqual([0, 0]);
  expect(await owner.getByTestId('bloc-invitation').textContent()).not.toContain('127.0.0.1');
  await shot(owner, 'invitation-avant-partage');

  // The owner's publications to its server, by command.
  const published: string[] = [];
  owner.on('request', (req) => {
    if (!req.url().endsWith('/__host/invoke')) return;
    const cmd = String((JSON.parse(req.postData() ?? '{}') as { cmd?: unknown }).cmd ?? '');
    if (/^(maj_snapshot_wifi|maj_patch_wifi|demarrer_serveur_wifi)$/.test(cmd)) published.push(cmd);
  });

  // Sharing on: the same invitation now carries the server's address.
  await owner.getByTestId('btn-toggle-wifi').click();
  await expect.poll(() => badge.textContent(), settle).toMatch(/^Actif · http:\/\/[\d.]+:\d+$/);
  const base = ((await badge.textContent()) ?? '').replace('Actif · ', '');
  const port = Number(/:(\d+)$/.exec(base)![1]);
  await expect.poll(() => owner.getByTestId('lien-invitation-genere').textContent(), settle).toBe(`${base}/rejoindre-equipe?invite=${code}`);
  await owner.getByTestId('qr-invitation-wifi').waitFor();

  // The phone joins; its first load shows its progress.
  const phone = await (await served.newContext(PHONE, { isMobile: true, hasTouch: true })).newPage();
  await phone.addInitScript(() => {
    const seen: string[] = ((window as unknown as { __chargement: string[] }).__chargement = []);
    new MutationObserver(() => {
      const text = document.querySelector('[data-testid="chargement-fiches-wifi"]')?.textContent;
      if (text && seen.at(-1) !== text) seen.push(text);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  const reads = watchSnapshots(phone);
  await phone.goto(`http://hotel.test:${port}/rejoindre-equipe?invite=${code}`);
  await fillFirstAccess(phone, { motDePasse: 'secret1', pin: '135790' }, { motDePasse: 'monsecret', pin: '975310' });
  // A slow Wi-Fi, so that the first load's progress stays on screen long enough to be seen.
  const network = await phone.context().newCDPSession(phone);
  const throughput = (bytesPerSecond: number) =>
    network.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: bytesPerSecond, uploadThroughput: -1 });
  await throughput(400_000);
  await phone.getByTestId('btn-connexion-collaborateur-wifi').click();
  await phone.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
  await phone.getByTestId('chargement-fiches-wifi').waitFor();
  await phone.evaluate(() => window.scrollTo(0, 0));
  await shot(phone, 'chargement-390x844');
  await throughput(-1);
  await phone.getByTestId('btn-menu-modules').click();
  await phone.getByTestId('tiroir-modules').getByRole('button', { name: STAYS_MODULE, exact: true }).click();
  await expect.poll(() => phone.getByTestId('module-module2').locator('.ws-count').first().textContent(), settle).toMatch(/^19\s?985 /);
  await count(phone.getByTestId('chargement-fiches-wifi'), 0);
  const progress = await phone.evaluate(() => (window as unknown as { __chargement: string[] }).__chargement);
  expect(progress.length).toBeGreaterThan(0);
  expect(progress.every((t) => /^Chargement des fiches…( \d{1,3} %)?$/.test(t))).toBe(true);
  await shot(phone, 'liste-20000-390x844');

  // A stay saved on the owner's computer reaches the phone's list.
  await owner.getByTestId('barre-laterale').getByRole('button', { name: STAYS_MODULE, exact: true }).click();
  await owner.getByTestId('ajouter-module2').click();
  const today = new Date();
  await owner.getByTestId('champ-numero_fiche').fill('F-DELTA-1');
  await owner.getByTestId('champ-date_arrivee').fill(ddmmyyyy(today));
  await owner.getByTestId('champ-date_depart').fill(ddmmyyyy(new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1)));
  await owner.getByTestId('champ-numero_chambre').fill('CH-900');
  await owner.getByTestId('champ-client_nom').fill('Mme Delta');
  await owner.getByTestId('champ-piece_identite').fill('CNI-DELTA');
  await owner.getByTestId('champ-telephone').fill('+242 06 612 34 56');
  await owner.getByTestId('champ-quantite').fill('1');
  await owner.getByTestId('champ-prix_unitaire').fill('15000');
  await owner.getByTestId('champ-montant_verse').fill('0');
  await owner.getByTestId('bouton-enregistrer').click();
  await count(owner.getByTestId('module-module2').getByText('F-DELTA-1'), 1);
  await count(phone.getByTestId('liste-module2').getByText('F-DELTA-1'), 1);
  await expect.poll(() => phone.getByTestId('module-module2').locator('.ws-count').first().textContent(), settle).toMatch(/^19\s?986 /);
  await shot(phone, 'delta-recu-390x844');

  // Let a few more polls go by: each asks what changed since, and gets a small answer.
  const afterChange = reads.length;
  await expect.poll(() => reads.length, settle).toBeGreaterThan(afterChange + 1);
  expect(reads.filter((r) => r.kind === 'entier').map((r) => new URL(r.url).search)).toEqual(['']);
  const later = reads.filter((r) => r.kind !== 'entier');
  expect(later.length).toBeGreaterThan(2);
  expect(later.every((r) => /\?depuis=\d+$/.test(r.url))).toBe(true);
  expect(later.every((r) => r.kind === 'delta' || r.kind === 'inchange')).toBe(true);
  expect(later.some((r) => r.kind === 'delta' && r.fiches.includes('F-DELTA-1'))).toBe(true);
  expect(later.some((r) => r.kind === 'inchange')).toBe(true);
  expect(Math.max(...later.map((r) => r.bytes))).toBeLessThan(20_000);
  // The owner handed its whole database over once, at the start, and patches since.
  expect(published[0]).toBe('demarrer_serveur_wifi');
  expect(published.slice(1).length).toBeGreaterThan(0);
  expect(published.slice(1).every((cmd) => cmd === 'maj_patch_wifi')).toBe(true);
});
