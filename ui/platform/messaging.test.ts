// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { MESSAGING_OPENED, messagingUrl, openMessagingLink } from './messaging';

beforeEach(() => {
  delete window.__ORVELA_HOST__;
});
afterEach(() => vi.restoreAllMocks());

test.each([
  ['Bonjour', '+242 06 123 45 67', 'https://wa.me/242061234567?text=Bonjour'],
  ['Chambre 101 & 102 ?', '06-12', 'https://wa.me/0612?text=Chambre%20101%20%26%20102%20%3F'],
  // Without a number the link names no recipient: the user picks one in WhatsApp.
  ['Réservé\nligne 2', '', 'https://wa.me/?text=R%C3%A9serv%C3%A9%0Aligne%202'],
  ['x', undefined, 'https://wa.me/?text=x'],
  ['x', 'aucun', 'https://wa.me/?text=x'],
])('link for %j to %j', (text, phone, url) => {
  expect(messagingUrl(text, phone)).toBe(url);
});

test('opens through the host when there is one', async () => {
  const invoke = vi.fn(async () => null);
  window.__ORVELA_HOST__ = { invoke };
  const open = vi.spyOn(window, 'open').mockImplementation(() => null);
  const result = await openMessagingLink('Bonjour', '242 06');
  expect(invoke).toHaveBeenCalledWith('ouvrir_url_externe', { url: 'https://wa.me/24206?text=Bonjour' });
  expect(open).not.toHaveBeenCalled();
  expect(result).toEqual({ ok: true, url: 'https://wa.me/24206?text=Bonjour', message: MESSAGING_OPENED });
});

test.each([
  ['no host', null],
  ['a refusing host', () => Promise.reject('Lien externe refusé')],
])('falls back to a new browsing context with %s', async (_label, hostInvoke) => {
  if (hostInvoke) window.__ORVELA_HOST__ = { invoke: hostInvoke };
  const open = vi.spyOn(window, 'open').mockImplementation(() => null);
  const result = await openMessagingLink('Salut', '1');
  expect(open).toHaveBeenCalledWith('https://wa.me/1?text=Salut', '_blank', 'noopener,noreferrer');
  expect(result.ok).toBe(true);
  expect(result.message).toBe(MESSAGING_OPENED);
});
