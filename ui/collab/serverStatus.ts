// The collaboration server status the principal device holds, and the documents the host
// commands return (status, pull).
import type { ModuleRecord } from '../domain/types';

export interface WifiSession {
  token: string;
  compte_id?: string;
  identifiant?: string;
  nom_complet?: string;
  role?: string;
  device_label?: string;
  derniere_activite_ms?: number;
  expire_le_ms?: number;
}

export interface ServerStatus {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: WifiSession[];
  revision: number;
  /** Why phones' changes cannot be saved on this computer (a full disk…); "" when they can. */
  erreur_disque: string;
}

export const DEFAULT_PORT = 47820;

export function defaultStatus(): ServerStatus {
  return { actif: false, ip: '127.0.0.1', port: DEFAULT_PORT, url_base: '', sessions: [], revision: 0, erreur_disque: '' };
}

function objectOf(text: string | null): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const v: unknown = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function sessionsOf(v: unknown): WifiSession[] {
  if (!Array.isArray(v)) return [];
  return v.filter((s): s is WifiSession => !!s && typeof s === 'object' && typeof (s as WifiSession).token === 'string');
}

/** A status document as the host returned it, each key falling back on the default. */
export function parseStatus(text: string | null): ServerStatus {
  const d = defaultStatus();
  const o = objectOf(text);
  if (!o) return d;
  return {
    actif: o.actif === true,
    ip: typeof o.ip === 'string' ? o.ip : d.ip,
    port: typeof o.port === 'number' ? o.port : d.port,
    url_base: typeof o.url_base === 'string' ? o.url_base : d.url_base,
    sessions: sessionsOf(o.sessions),
    revision: typeof o.revision === 'number' ? o.revision : d.revision,
    erreur_disque: typeof o.erreur_disque === 'string' ? o.erreur_disque : '',
  };
}

export interface MutationRecord {
  op_uuid: string;
  type: string;
  table: string;
  record?: ModuleRecord;
  id?: string;
  /** The version the phone's edit started from (servers before it was sent leave it out). */
  base_version?: number;
  utilisateur?: string;
}

export interface PullDocument {
  mutations: MutationRecord[];
  comptes_maj: unknown[] | null;
  invitations_maj: unknown[] | null;
  /** Present while `comptes_maj` / `invitations_maj` wait for confirmation. */
  maj_sequence?: number;
  sessions?: WifiSession[];
  revision?: number;
  /** The disk's trouble, as in the status; "" when none. */
  erreur_disque: string;
}

export function parsePull(text: string | null): PullDocument {
  const o = objectOf(text);
  if (!o) throw new Error('Document de synchronisation illisible.');
  const mutations = Array.isArray(o.mutations)
    ? o.mutations.filter((m): m is MutationRecord => !!m && typeof m === 'object' && typeof (m as MutationRecord).op_uuid === 'string')
    : [];
  return {
    mutations,
    comptes_maj: Array.isArray(o.comptes_maj) ? o.comptes_maj : null,
    invitations_maj: Array.isArray(o.invitations_maj) ? o.invitations_maj : null,
    maj_sequence: typeof o.maj_sequence === 'number' ? o.maj_sequence : undefined,
    sessions: Array.isArray(o.sessions) ? sessionsOf(o.sessions) : undefined,
    revision: typeof o.revision === 'number' ? o.revision : undefined,
    erreur_disque: typeof o.erreur_disque === 'string' ? o.erreur_disque : '',
  };
}
