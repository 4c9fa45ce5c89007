// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { HostError, hasHost, invoke } from './host';

const TOKEN = 'ab'.repeat(32);

function setToken(content: string | null): void {
  document.head.querySelectorAll('meta[name="orvela-host-token"]').forEach((m) => m.remove());
  if (content === null) return;
  const meta = document.createElement('meta');
  meta.setAttribute('name', 'orvela-host-token');
  meta.setAttribute('content', content);
  document.head.appendChild(meta);
}

beforeEach(() => {
  delete window.__ORVELA_HOST__;
  setToken(null);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('without any host', () => {
  test('hasHost is false and invoke rejects in French', async () => {
    expect(hasHost()).toBe(false);
    await expect(invoke('ouvrir_url_externe', {})).rejects.toBeInstanceOf(HostError);
  });

  test('a malformed token is not a host', () => {
    setToken('pas-un-jeton');
    expect(hasHost()).toBe(false);
  });
});

describe('window bridge', () => {
  test('passes the command through and resolves with its text or null', async () => {
    const calls: unknown[] = [];
    window.__ORVELA_HOST__ = {
      invoke: async (cmd, args) => {
        calls.push([cmd, args]);
        return cmd === 'rien' ? null : '/home/x/Documents/ORVELA Norvane/a.pdf';
      },
    };
    expect(hasHost()).toBe(true);
    await expect(invoke('enregistrer_fichier_local', { nomFichier: 'a.pdf' })).resolves.toBe(
      '/home/x/Documents/ORVELA Norvane/a.pdf',
    );
    await expect(invoke('rien')).resolves.toBeNull();
    expect(calls).toEqual([
      ['enregistrer_fichier_local', { nomFichier: 'a.pdf' }],
      ['rien', {}],
    ]);
  });

  test.each([
    ['a plain text', 'Caractère base64 invalide'],
    ['an Error', new Error('Caractère base64 invalide')],
  ])('a rejection carrying %s becomes the bare French text', async (_label, rejection) => {
    window.__ORVELA_HOST__ = { invoke: () => Promise.reject(rejection) };
    const error = await invoke('x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostError);
    expect((error as HostError).message).toBe('Caractère base64 invalide');
    expect(String(error)).toBe('Caractère base64 invalide');
  });
});

describe('browser mode over HTTP', () => {
  function stubFetch(status: number, body: unknown) {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify(body), { status }));
    vi.stubGlobal('fetch', fetchMock);
    return fetchMock;
  }

  test('sends the token and the call, and returns the result', async () => {
    setToken(TOKEN);
    const fetchMock = stubFetch(200, { ok: true, resultat: '/tmp/a.pdf' });
    expect(hasHost()).toBe(true);
    await expect(invoke('enregistrer_fichier_local', { nomFichier: 'a.pdf' })).resolves.toBe('/tmp/a.pdf');
    const [path, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(path).toBe('/__host/invoke');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)['X-Orvela-Host-Token']).toBe(TOKEN);
    expect(JSON.parse(init.body as string)).toEqual({ cmd: 'enregistrer_fichier_local', args: { nomFichier: 'a.pdf' } });
  });

  test.each([
    [400, { ok: false, erreur: 'Caractère base64 invalide' }, 'Caractère base64 invalide'],
    [404, { ok: false, erreur: 'Commande hôte inconnue : x' }, 'Commande hôte inconnue : x'],
    [500, 'oops', "Réponse inattendue de l'application hôte (HTTP 500)."],
  ])('status %i rejects with the host text', async (status, body, text) => {
    setToken(TOKEN);
    stubFetch(status, body);
    await expect(invoke('x')).rejects.toThrow(text);
  });

  test('the window bridge wins over the token', async () => {
    setToken(TOKEN);
    const fetchMock = stubFetch(200, { ok: true, resultat: 'http' });
    window.__ORVELA_HOST__ = { invoke: async () => 'fenêtre' };
    await expect(invoke('x')).resolves.toBe('fenêtre');
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
