import { describe, expect, test, vi } from 'vitest';
import { detectNetwork, type PageFacts } from './startup';

const page = (p: Partial<PageFacts>): PageFacts => ({ search: '', pathname: '/', hostMarker: false, inDesktopWindow: false, ...p });

function json(body: unknown, status = 200, type = 'application/json; charset=utf-8'): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'content-type': type } });
}

describe('collaborator detection', () => {
  test.each([
    ['plain page', page({})],
    ['desktop window, no invite', page({ inDesktopWindow: true, hostMarker: true })],
  ])('%s makes no request and is principal', async (_n, facts) => {
    const fetcher = vi.fn();
    expect(await detectNetwork(facts, fetcher)).toEqual({ estSecondaire: false, inviteParam: '' });
    expect(fetcher).not.toHaveBeenCalled();
  });

  test.each<[string, PageFacts, () => Promise<Response>, boolean, string?]>([
    ['marker + principal server', page({ hostMarker: true }), async () => json({ mode_principal: true, structure_nom: 'Hôtel Lys' }), true, 'Hôtel Lys'],
    ['marker + no principal flag', page({ hostMarker: true }), async () => json({}), false],
    ['invite + no principal flag', page({ search: '?invite=%20123456%20' }), async () => json({}), true],
    ['join path + error status', page({ pathname: '/rejoindre-equipe' }), async () => json({}, 404), true],
    ['marker + error status', page({ hostMarker: true }), async () => json({}, 500), false],
    ['invite + html answer', page({ search: '?invite=1' }), async () => new Response('<html>', { headers: { 'content-type': 'text/html' } }), false],
    ['invite + network failure', page({ search: '?invite=1' }), async () => { throw new TypeError('offline'); }, true],
    ['marker + network failure', page({ hostMarker: true }), async () => { throw new TypeError('offline'); }, false],
    ['desktop window + invite asks', page({ inDesktopWindow: true, search: '?invite=9' }), async () => json({ mode_principal: true }), true],
  ])('%s', async (_n, facts, answer, secondary, nom) => {
    const fetcher = vi.fn(answer);
    const info = await detectNetwork(facts, fetcher);
    expect(info.estSecondaire).toBe(secondary);
    expect(info.structure_nom).toBe(nom);
    expect(fetcher).toHaveBeenCalledWith('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
  });

  test('the invite is trimmed', async () => {
    const info = await detectNetwork(page({ search: '?invite=%20123456%20' }), async () => json({ mode_principal: true }));
    expect(info.inviteParam).toBe('123456');
  });
});
