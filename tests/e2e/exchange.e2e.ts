// Sync packages and the encrypted backup through the real application (binary in browser mode):
// two fresh browser profiles, each on its own server and home, exchange the files the application
// saves, as two hotels' computers would.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchBrowser, SCREENSHOT_DIR } from './support/browser';
import { startServe, type RunningApp } from './support/app';
import { DB_NAME } from '../../ui/store/db';

const PIN = '246810';
const INVALID = 'Fichier de synchronisation invalide.';
const apps: RunningApp[] = [];
const contexts: BrowserContext[] = [];
let browser: Browser | null = null;
let A: Page;
let B: Page;

async function device(): Promise<Page> {
  const app = await startServe();
  apps.push(app);
  const context = await browser!.newContext({ viewport: { width: 1280, height: 800 } });
  contexts.push(context);
  await app.authorise(context);
  const page = await context.newPage();
  await page.goto(app.url);
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByTestId('ecran-accueil').waitFor();
  return page;
}

beforeAll(async () => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  browser = await launchBrowser();
  [A, B] = [await device(), await device()];
}, 60_000);
afterAll(async () => {
  for (const c of contexts) await c.close().catch(() => undefined);
  await browser?.close();
  for (const a of apps) await a.stop();
});

const nav = (page: Page, fn: 'goTo' | 'openModule', arg: string) =>
  page.evaluate(([f, a]) => (window as unknown as { __orvelaNavigation: Record<string, (x: string) => void> }).__orvelaNavigation[f](a), [fn, arg] as const);

/** Every row of every table of the page's database, read without the application's code. */
function database(page: Page): Promise<Record<string, Record<string, unknown>[]>> {
  return page.evaluate(
    (name) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const names = [...db.objectStoreNames];
          const tx = db.transaction(names, 'readonly');
          const out: Record<string, unknown[]> = {};
          for (const n of names) tx.objectStore(n).getAll().onsuccess = (e) => (out[n] = (e.target as IDBRequest).result);
          tx.oncomplete = () => {
            db.close();
            resolve(out as Record<string, Record<string, unknown>[]>);
          };
        };
      }),
    DB_NAME,
  );
}

const record = async (page: Page, table: string, id: string) => (await database(page))[table].find((r) => r.id === id);
const message = (page: Page) => page.getByTestId('message-equipe');

/** Arrives afresh on the team screen (its message box starts empty). */
async function team(page: Page): Promise<void> {
  await nav(page, 'goTo', 'accueil');
  await nav(page, 'goTo', 'equipe');
  await page.getByTestId('ecran-equipe').waitFor();
}

/** The file the host saved, from the path its message gives. */
function savedFile(text: string | null): { name: string; text: string } {
  const path = /Fichier enregistré dans : (.+?)(?:Fermer)?$/.exec(text ?? '')?.[1];
  if (!path) throw new Error(`pas de chemin dans : ${text}`);
  return { name: path.split('/').at(-1)!, text: readFileSync(path, 'utf8') };
}

async function exportPackage(page: Page): Promise<{ name: string; text: string }> {
  await team(page);
  await page.getByTestId('btn-exporter-paquet').click();
  await expect.poll(() => message(page).textContent()).toMatch(/^Paquet de synchronisation exporté \(incluant \d+ suppression\(s\)\)\. Fichier enregistré dans : /);
  return savedFile(await message(page).textContent());
}

async function importPackage(page: Page, text: string, expected: string): Promise<void> {
  await team(page);
  await page.getByTestId('fichier-paquet-sync').setInputFiles({ name: 'paquet.json', mimeType: 'application/json', buffer: Buffer.from(text) });
  await expect.poll(() => message(page).textContent()).toBe(expected);
}

const counts = (added: number, replaced: number, deleted: number, conflicts: number) =>
  `Synchronisation : ${added} ajouté(s), ${replaced} mis à jour, ${deleted} supprimé(s), ${conflicts} conflit(s) à arbitrer.`;

async function editRoomRate(page: Page, id: string, rate: string): Promise<void> {
  await nav(page, 'openModule', 'module1');
  await page.locator(`[data-testid="liste-module1"] tbody tr[data-record-id="${id}"]`).getByTestId('modifier-ligne-module1').click();
  await page.getByTestId('champ-prix_unitaire').fill(rate);
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => page.getByTestId('message-info-module').textContent()).toContain('Modifications enregistrées.');
}

describe('sync packages between two devices', () => {
  let first = '';

  test('an empty device receives every record; the same package twice changes nothing; training records never leave', async () => {
    await A.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
    await expect.poll(() => A.getByTestId('total-enregistrements').textContent()).toBe('16');
    const shortId = await A.getByTestId('id-court-appareil').textContent();
    expect(shortId).toMatch(/^NRV-[0-9A-F]{8}$/);
    // A training record, written as training mode writes it.
    await A.evaluate(
      (name) =>
        new Promise<void>((resolve) => {
          const open = indexedDB.open(name);
          open.onsuccess = () => {
            const tx = open.result.transaction('chambres_hotel', 'readwrite');
            tx.objectStore('chambres_hotel').put({ id: 'formation-1', numero_chambre: 'CH-F', op_uuid: 'o', version_enregistrement: 1, cree_le: 'x', modifie_le: 'x', est_exemple: false, est_formation: true });
            tx.oncomplete = () => (open.result.close(), resolve());
          };
        }),
      DB_NAME,
    );

    const pkg = await exportPackage(A);
    expect(pkg.name).toMatch(/^sync-nrv-\d{13}\.json$/);
    const parsed = JSON.parse(pkg.text);
    expect(pkg.text).toBe(JSON.stringify(parsed, null, 2));
    // `recus` (what this device last imported from each other one) and the cash closes follow the tombstones; A has imported nothing yet.
    expect(Object.keys(parsed)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones', 'recus', 'clotures_caisse']);
    expect(parsed.recus).toEqual({});
    expect(parsed.appareil_emetteur).toBe(shortId);
    expect(pkg.text).not.toContain('formation-1');
    first = pkg.text;

    await importPackage(B, first, counts(16, 0, 0, 0));
    await B.getByTestId('btn-importer-paquet').scrollIntoViewIfNeeded();
    await B.screenshot({ path: join(SCREENSHOT_DIR, 'exchange-equipe-1280x800.png'), fullPage: true });
    const after = await database(B);
    await importPackage(B, first, counts(0, 0, 0, 0));
    expect(await database(B)).toEqual(after);
    // an empty tombstone list journals nothing
    expect(after.journal.map((e) => e.action)).not.toContain('SYNC_TOMBSTONES');
    await nav(B, 'goTo', 'accueil');
    await expect.poll(() => B.getByTestId('total-enregistrements').textContent()).toBe('16');
  });

  test('both sides edit one room: one conflict, only the differing row highlighted; keeping mine travels back without conflict', async () => {
    await editRoomRate(A, 'ex-module1-1', '41000');
    await editRoomRate(B, 'ex-module1-1', '42000');
    const fromA = await exportPackage(A);
    await importPackage(B, fromA.text, counts(0, 0, 0, 1));
    const dialog = B.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    await dialog.waitFor();
    await expect.poll(() => dialog.getByTestId('titre-conflit').textContent()).toBe('Conflit de synchronisation (1 restant)');
    expect(await dialog.getByTestId('ligne-conflit').textContent()).toContain('Fiche ex-module1-1 · Conflit paquet local (.json)');
    // Exactly the fields whose values differ between the two stored copies (the rate and what is computed from it).
    const [mine, theirs] = [await record(B, 'chambres_hotel', 'ex-module1-1'), await record(A, 'chambres_hotel', 'ex-module1-1')];
    const envelope = ['id', 'op_uuid', 'cree_le', 'modifie_le', 'version_enregistrement', 'est_exemple', 'est_formation'];
    const differing = Object.keys({ ...mine, ...theirs }).filter((k) => !envelope.includes(k) && mine?.[k] !== theirs?.[k]);
    expect(differing).toContain('prix_unitaire');
    const highlighted = dialog.locator('tbody tr.xc-differe');
    expect(await highlighted.evaluateAll((rows) => rows.map((r) => r.getAttribute('data-cle')))).toEqual(differing);
    expect(await dialog.locator('tbody tr:not(.xc-differe)').count()).toBeGreaterThan(3);
    expect(await highlighted.first().locator('td').allTextContents()).toEqual(['42000', '41000']);
    expect(await highlighted.first().evaluate((r) => getComputedStyle(r.querySelector('td')!).fontWeight)).toBe('700');
    await B.screenshot({ path: join(SCREENSHOT_DIR, 'exchange-conflit-1280x800.png') });

    await dialog.getByTestId('btn-garder-locale').click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => message(B).textContent()).toBe('Conflit résolu sur ex-module1 (version locale conservée).');
    const kept = await record(B, 'chambres_hotel', 'ex-module1-1');
    expect([kept?.prix_unitaire, kept?.version_enregistrement]).toEqual([42000, 3]);
    const entry = (await database(B)).journal.find((e) => e.action === 'CONFLIT_RESOLU_LOCAL');
    expect(entry).toMatchObject({ cible: 'chambres_hotel:ex-module1-1', details: 'version=3' });

    const back = await exportPackage(B);
    await importPackage(A, back.text, counts(0, 1, 0, 0));
    expect(await record(A, 'chambres_hotel', 'ex-module1-1')).toEqual(kept);
  });

  test('a deletion travels, is counted, and the receiver keeps its tombstone', async () => {
    await nav(A, 'openModule', 'module2');
    const row = A.locator('[data-testid="liste-module2"] tbody tr[data-record-id="ex-module2-2"]');
    await row.getByRole('checkbox').check();
    await A.getByTestId('module-module2').getByRole('button', { name: 'Supprimer (1)' }).click();
    await A.getByTestId('confirmer-suppression').click();
    await expect.poll(() => record(A, 'sejours_passages', 'ex-module2-2')).toBeUndefined();
    const pkg = await exportPackage(A);
    expect(await message(A).textContent()).toMatch(/^Paquet de synchronisation exporté \(incluant 1 suppression\(s\)\)\. /);
    await importPackage(B, pkg.text, counts(0, 0, 1, 0));
    const db = await database(B);
    expect(db.sejours_passages.map((r) => r.id)).not.toContain('ex-module2-2');
    const tombstones = db.meta.find((m) => m.cle === 'tombstones_sync')?.valeur as { table: string; id: string }[];
    expect(tombstones).toEqual([expect.objectContaining({ table: 'sejours_passages', id: 'ex-module2-2' })]);
    expect(db.journal.filter((e) => e.action === 'SYNC_TOMBSTONES').map((e) => e.details)).toEqual(['nb=1']);
  });

  test.each([
    ['not JSON', 'ceci n’est pas un paquet'],
    ['JSON without tables', JSON.stringify({ version_format: 1, tombstones: [] })],
    ['a record without id', JSON.stringify({ tables: { chambres_hotel: [{ numero_chambre: 'X' }] }, tombstones: [{ table: 'chambres_hotel', id: 'ex-module1-2' }] })],
  ])('%s: "Fichier de synchronisation invalide." and nothing written', async (_name, text) => {
    const before = await database(B);
    await importPackage(B, text, INVALID);
    expect(await database(B)).toEqual(before);
  });
});

describe('encrypted backup', () => {
  const PHRASE = 'phrase du soir';
  let file = { name: '', text: '' };

  test('export from settings: file read back by node:crypto', async () => {
    await nav(A, 'goTo', 'parametres');
    await A.getByTestId('btn-exporter-sauvegarde').click();
    const dialog = A.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
    await dialog.getByLabel('Phrase secrète *').fill('cinq!');
    await dialog.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('La phrase secrète doit contenir au moins 6 caractères.');
    await dialog.getByLabel('Phrase secrète *').fill(PHRASE);
    await A.screenshot({ path: join(SCREENSHOT_DIR, 'exchange-sauvegarde-export-1280x800.png') });
    await dialog.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => A.getByTestId('message-parametres').textContent()).toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. Fichier enregistré dans : .+\.orvela\.jsonFermer$/);
    file = savedFile(await A.getByTestId('message-parametres').textContent());
    expect(file.name).toMatch(/^nrv-sauvegarde-\d{13}\.orvela\.json$/);

    const f = JSON.parse(file.text);
    expect(file.text).toBe(JSON.stringify(f, null, 2));
    const key = pbkdf2Sync(PHRASE, Buffer.from(f.sel), f.iterations, 32, 'sha256');
    const data = Buffer.from(f.donnees);
    const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(f.iv));
    decipher.setAuthTag(data.subarray(-16));
    const payload = JSON.parse(Buffer.concat([decipher.update(data.subarray(0, -16)), decipher.final()]).toString('utf8'));
    expect(Object.keys(payload)).toEqual(['application', 'exporte_le', 'structure', 'chambres_hotel', 'sejours_passages', 'reservations_hotel', 'menage_chambres', 'caisse_reception', 'clotures_caisse']);
    // backups keep training records
    expect(payload.chambres_hotel.map((r: { id: string }) => r.id)).toContain('formation-1');
  });

  test('restore on the other device: wrong passphrase changes nothing; the right one replaces its tables', async () => {
    await nav(B, 'goTo', 'parametres');
    const before = await database(B);
    const choose = () =>
      B.getByTestId('fichier-sauvegarde').setInputFiles({ name: file.name, mimeType: 'application/json', buffer: Buffer.from(file.text) });
    await choose();
    const dialog = B.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
    expect(await dialog.locator('h2').textContent()).toBe('Restaurer une sauvegarde chiffrée');
    await dialog.getByLabel('Phrase secrète *').fill('mauvaise phrase');
    await dialog.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent(), { timeout: 15_000 }).toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    expect(await database(B)).toEqual(before);
    await B.screenshot({ path: join(SCREENSHOT_DIR, 'exchange-sauvegarde-restauration-1280x800.png') });

    await dialog.getByLabel('Phrase secrète *').fill(PHRASE);
    await dialog.getByRole('button', { name: 'Déchiffrer et restaurer' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 15_000 });
    const a = await database(A);
    const total = ['chambres_hotel', 'sejours_passages', 'reservations_hotel', 'menage_chambres', 'caisse_reception'].reduce((n, t) => n + a[t].length, 0);
    await expect.poll(() => B.getByTestId('message-parametres').textContent()).toBe(`Sauvegarde restaurée : 5 module(s), ${total} fiche(s).Fermer`);
    const b = await database(B);
    for (const t of ['chambres_hotel', 'sejours_passages', 'reservations_hotel', 'menage_chambres', 'caisse_reception']) expect(b[t], t).toEqual(a[t]);
    expect(b.journal.filter((e) => e.action === 'RESTAURATION_SAUVEGARDE').map((e) => e.details)).toEqual([`tables=5;lignes=${total}`]);
    // the backup does not hold the deleted stay: its tombstone stays
    const tombstones = b.meta.find((m) => m.cle === 'tombstones_sync')?.valeur as { id: string }[];
    expect(tombstones.map((t) => t.id)).toEqual(['ex-module2-2']);
  });
});
