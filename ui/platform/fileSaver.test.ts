// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { appFolderName, base64ToBytes, bytesToBase64, saveFile, textToBase64 } from './fileSaver';

beforeEach(() => {
  delete window.__ORVELA_HOST__;
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

test.each([
  ['ORVELA Norvane', 'ORVELA Norvane'],
  ['  Hôtel Élysée & Co. ', 'Hotel Elysee  Co'],
  ['€€€', 'ORVELA'],
  ['a_b-c', 'a_b-c'],
])('folder name of %j is %j', (name, folder) => {
  expect(appFolderName(name)).toBe(folder);
});

test('Base64 of text is the Base64 of its UTF-8 bytes, across slices', () => {
  expect(textToBase64('é')).toBe('w6k=');
  const big = new Uint8Array(40_000).map((_, i) => (i * 31) % 256);
  const encoded = bytesToBase64(big);
  expect(Buffer.from(encoded, 'base64').equals(Buffer.from(big))).toBe(true);
  expect(base64ToBytes(encoded)).toEqual(big);
});

describe('with the host', () => {
  test('saves through enregistrer_fichier_local and reports the path', async () => {
    const invoke = vi.fn(async () => '/home/h/Documents/ORVELA Norvane/liste.pdf');
    window.__ORVELA_HOST__ = { invoke };
    const result = await saveFile('liste.pdf', 'application/pdf', 'JVBERi0=', true);
    expect(invoke).toHaveBeenCalledWith('enregistrer_fichier_local', {
      dossierApp: 'ORVELA Norvane',
      nomFichier: 'liste.pdf',
      contenuBase64: 'JVBERi0=',
      ouvrirApres: true,
    });
    expect(result).toEqual({
      ok: true,
      chemin: '/home/h/Documents/ORVELA Norvane/liste.pdf',
      message: 'Fichier enregistré dans : /home/h/Documents/ORVELA Norvane/liste.pdf',
    });
  });

  test('reports the host error after its prefix', async () => {
    window.__ORVELA_HOST__ = { invoke: () => Promise.reject('Caractère base64 invalide') };
    const result = await saveFile('a.pdf', 'application/pdf', '-');
    expect(result.ok).toBe(false);
    expect(result.message).toBe("Échec d'enregistrement Windows : Caractère base64 invalide");
  });
});

describe('in a plain browser', () => {
  test('downloads through a temporary link and releases the address 1500 ms later', async () => {
    vi.useFakeTimers();
    const created: Blob[] = [];
    const create = vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      created.push(b as Blob);
      return 'blob:x';
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    let clicked: HTMLAnchorElement | null = null;
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked = this;
      expect(document.body.contains(this)).toBe(true);
    });
    const result = await saveFile('sync-nrv-1.json', 'application/json', textToBase64('{"a":"é"}'));
    expect(result).toEqual({ ok: true, chemin: 'sync-nrv-1.json', message: 'Fichier « sync-nrv-1.json » téléchargé.' });
    expect(create).toHaveBeenCalledOnce();
    expect(created[0].type).toBe('application/json');
    expect(await created[0].text()).toBe('{"a":"é"}');
    expect(clicked!.download).toBe('sync-nrv-1.json');
    expect(document.querySelector('a[download]')).toBeNull();
    vi.advanceTimersByTime(1499);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:x');
  });

  test('reports a failed download', async () => {
    const result = await saveFile('a.pdf', 'application/pdf', '###');
    expect(result.ok).toBe(false);
    expect(result.message.startsWith('Échec du téléchargement : ')).toBe(true);
  });
});
