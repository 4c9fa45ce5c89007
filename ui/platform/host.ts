// The host bridge client: the only module that talks to the desktop host. In the desktop
// window the host injects window.__ORVELA_HOST__; in browser mode (norvane --serve) the start
// page carries a per-run token and the same commands go over HTTP to /__host/invoke. A page
// served by the collaboration server has neither: no host.

export interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<string | null>;
}

declare global {
  interface Window {
    __ORVELA_HOST__?: HostBridge;
  }
}

/** A host failure; its text (message and String(error)) is the French error text itself. */
export class HostError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'HostError';
  }
  override toString(): string {
    return this.message;
  }
}

export const HOST_TOKEN_META = 'orvela-host-token';
export const HOST_INVOKE_PATH = '/__host/invoke';

function windowBridge(): HostBridge | null {
  const bridge = typeof window !== 'undefined' ? window.__ORVELA_HOST__ : undefined;
  return bridge && typeof bridge.invoke === 'function' ? bridge : null;
}

function browserModeToken(): string | null {
  if (typeof document === 'undefined') return null;
  const token = document.querySelector(`meta[name="${HOST_TOKEN_META}"]`)?.getAttribute('content') ?? '';
  return /^[0-9a-f]{64}$/.test(token) ? token : null;
}

export function hasHost(): boolean {
  return windowBridge() !== null || browserModeToken() !== null;
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

interface HostReply {
  ok?: unknown;
  resultat?: unknown;
  erreur?: unknown;
}

async function invokeOverHttp(token: string, cmd: string, args: Record<string, unknown>): Promise<string | null> {
  let response: Response;
  try {
    response = await fetch(HOST_INVOKE_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Orvela-Host-Token': token },
      body: JSON.stringify({ cmd, args }),
      cache: 'no-store',
    });
  } catch (e) {
    throw new HostError(`Application hôte injoignable : ${errorText(e)}`);
  }
  let reply: HostReply | null = null;
  try {
    reply = (await response.json()) as HostReply;
  } catch {
    reply = null;
  }
  if (reply && reply.ok === true) return typeof reply.resultat === 'string' ? reply.resultat : null;
  if (reply && typeof reply.erreur === 'string') throw new HostError(reply.erreur);
  throw new HostError(`Réponse inattendue de l'application hôte (HTTP ${response.status}).`);
}

/**
 * Runs a host command. Resolves with its text result (or null); rejects with a HostError whose
 * text is the host's French error.
 */
export async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<string | null> {
  const bridge = windowBridge();
  if (bridge) {
    try {
      const result = await bridge.invoke(cmd, args);
      return typeof result === 'string' ? result : null;
    } catch (e) {
      throw new HostError(errorText(e));
    }
  }
  const token = browserModeToken();
  if (token) return invokeOverHttp(token, cmd, args);
  throw new HostError("Application hôte absente : cette page s'exécute dans un simple navigateur.");
}
