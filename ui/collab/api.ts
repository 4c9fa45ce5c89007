// Requests of a collaborator device to the collaboration server (same origin as the page).
// Every answer comes back as a value: refusals, conflicts and network failures included.
import { kvRemove, kvSet } from '../platform/kv';

export const TOKEN_KEY = 'orvela-wifi-secondary-token';

export type Json = Record<string, unknown>;
export type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

const defaultFetch: Fetcher = (url, init) => fetch(url, init);

/** Device label from the browser's user agent text, first match wins. */
export function deviceLabel(ua: string = globalThis.navigator?.userAgent ?? ''): string {
  if (/android/i.test(ua)) return 'Téléphone / Tablette Android';
  if (/iPhone|iPad|iOS/.test(ua)) return 'iPhone / iPad';
  if (ua.includes('Windows')) return 'Ordinateur Windows';
  if (ua.includes('Mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}

function objectOf(raw: string): Json | null {
  try {
    const v: unknown = JSON.parse(raw);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Json) : null;
  } catch {
    return null;
  }
}

async function jsonOf(res: Response): Promise<Json | null> {
  try {
    return objectOf(await res.text());
  } catch {
    return null;
  }
}

function text(v: unknown): string | undefined {
  return typeof v === 'string' && v !== '' ? v : undefined;
}

const postJson = (body: unknown, token?: string): RequestInit => ({
  method: 'POST',
  headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
  body: JSON.stringify(body),
  cache: 'no-store',
});

/** Redeem an invitation; the parsed answer whatever the status (rejects on network failure). */
export async function redeemInvitation(code: string, label: string, f: Fetcher = defaultFetch): Promise<Json> {
  const res = await f('/api/wifi/rejoindre', postJson({ code: code.trim(), device_label: label }));
  return (await jsonOf(res)) ?? {};
}

export async function fetchSalt(identifiant: string, f: Fetcher = defaultFetch): Promise<Json> {
  const id = encodeURIComponent(identifiant.trim().toLowerCase());
  const res = await f(`/api/wifi/salt?identifiant=${id}`, { cache: 'no-store', headers: { Accept: 'application/json' } });
  return (await jsonOf(res)) ?? {};
}

export async function signIn(body: Json, f: Fetcher = defaultFetch): Promise<Json> {
  const res = await f('/api/wifi/login', postJson(body));
  const answer = (await jsonOf(res)) ?? {};
  if (answer.ok === true && typeof answer.token === 'string') kvSet(TOKEN_KEY, answer.token, 'session');
  return answer;
}

export interface SnapshotRequest {
  /** The revision of the last answer applied: the server answers what changed since (or `inchange`). */
  depuis?: number;
  /** The share of the answer downloaded (0 to 1), when its length is known. */
  onProgress?: (fraction: number) => void;
}

/**
 * The body's text, read in chunks to report progress when the length is known. A compressed
 * answer's Content-Length counts compressed bytes while the reader yields decoded ones: no
 * progress is reported for it.
 */
async function bodyText(res: Response, onProgress?: (fraction: number) => void): Promise<string> {
  const total = Number(res.headers.get('Content-Length') ?? '');
  const encoding = (res.headers.get('Content-Encoding') ?? 'identity').toLowerCase();
  if (!onProgress || !res.body || !(total > 0) || encoding !== 'identity') return res.text();
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let text = '';
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    text += decoder.decode(value, { stream: true });
    onProgress(Math.min(1, received / total));
  }
  return text + decoder.decode();
}

export async function fetchSnapshot(token: string, f: Fetcher = defaultFetch, opts: SnapshotRequest = {}): Promise<Json> {
  const unreachable = { ok: false, erreur: 'Réseau Wi-Fi temporairement inaccessible.' };
  const url = opts.depuis === undefined ? '/api/wifi/snapshot' : `/api/wifi/snapshot?depuis=${opts.depuis}`;
  let res: Response;
  let body: Json | null;
  try {
    res = await f(url, { headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' }, cache: 'no-store' });
    body = objectOf(await bodyText(res, opts.onProgress));
  } catch {
    return unreachable;
  }
  if (res.status === 401 || res.status === 403) {
    return { ok: false, revoque: true, erreur: text(body?.erreur) ?? 'Session expirée ou révoquée par le Propriétaire.' };
  }
  return body ?? unreachable;
}

export interface MutationRequest {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: Json;
  id?: string;
  base_version?: number;
  cree_le: string;
}

export interface MutationAnswer {
  ok: boolean;
  revoque?: boolean;
  /** Not delivered (no network, no answer the page can read, a server busy or failing): to send again later. */
  horsLigne?: boolean;
  /** Turned down for good (role, bad request, unknown record): sending it again changes nothing. */
  refuse?: boolean;
  conflit?: boolean;
  /** With `conflit`: the record was deleted on the server meanwhile (no `current`). */
  supprime?: boolean;
  idempotent?: boolean;
  current?: Json;
  record?: Json;
  revision?: number;
  erreur?: string;
}

/** Statuses that say "not now" rather than "never". */
const RETRY_LATER = new Set([408, 425, 429]);

/**
 * Sends one change and sorts the answer into the classes the client acts on: signed out (401),
 * conflict (409), not delivered (network failure, an answer without JSON, any 5xx), refused
 * (the other 4xx, or a 2xx that is not `ok`), accepted.
 */
export async function sendMutation(token: string, request: MutationRequest, force: boolean, f: Fetcher = defaultFetch): Promise<MutationAnswer> {
  const offline: MutationAnswer = { ok: false, horsLigne: true, erreur: 'Hors ligne : opération mise en attente de synchronisation.' };
  let res: Response;
  try {
    res = await f('/api/wifi/mutate', postJson({ ...request, force }, token));
  } catch {
    return offline;
  }
  const body = await jsonOf(res);
  if (res.status === 401) return { ok: false, revoque: true, erreur: text(body?.erreur) ?? 'Session révoquée ou expirée.' };
  if (!body || res.status >= 500 || RETRY_LATER.has(res.status) || res.status < 200 || (res.status >= 300 && res.status < 400)) {
    return { ...offline, erreur: text(body?.erreur) ?? offline.erreur };
  }
  if (res.status === 409) {
    return {
      ok: false,
      conflit: true,
      supprime: body.supprime === true,
      current: body.current && typeof body.current === 'object' ? (body.current as Json) : undefined,
      revision: typeof body.revision === 'number' ? body.revision : undefined,
      erreur: text(body.erreur) ?? 'Conflit de version.',
    };
  }
  if (res.status >= 400 || body.ok !== true) {
    const fallback = res.status === 403 ? 'Action refusée pour votre rôle.' : `HTTP ${res.status}`;
    return { ok: false, refuse: true, erreur: text(body.erreur) ?? fallback };
  }
  return { ...(body as unknown as MutationAnswer), ok: true };
}

/** Forgets the stored token first, then tells the server; any failure is ignored. */
export async function signOutRequest(token: string, f: Fetcher = defaultFetch): Promise<void> {
  kvRemove(TOKEN_KEY, 'session');
  if (!token) return;
  try {
    await f('/api/wifi/logout', postJson({}, token));
  } catch {
    // The session ends on the server by itself after five idle minutes.
  }
}
