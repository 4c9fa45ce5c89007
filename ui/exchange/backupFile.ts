// The encrypted backup file: AES-256-GCM under a PBKDF2-HMAC-SHA-256 key, a fresh salt and IV per
// export, bytes written as arrays of integers. Anyone may copy the file; only the passphrase reads it.
import { randomBytes } from '../platform/crypto';
import { readJsonObject, type SealedBackup } from './backupText';

export const BACKUP_ITERATIONS = 600_000;
export const PASSPHRASE_MIN_LENGTH = 6;
export const SALT_LENGTH = 16;
export const IV_LENGTH = 12;

/** Refusal of `encryptBackup` itself. */
export const PASSPHRASE_TOO_SHORT = 'La phrase de sauvegarde doit contenir au moins 6 caractères.';
/** What the backup dialog shows for a short passphrase, before any derivation. */
export const DIALOG_PASSPHRASE_TOO_SHORT = 'La phrase secrète doit contenir au moins 6 caractères.';
/** Wrong passphrase and damaged file look the same to the user. */
export const RESTORE_FAILED = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const EXPORT_FAILED = 'Échec de la sauvegarde.';

export interface BackupFile {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  sel: number[];
  iv: number[];
  donnees: number[];
}

const encoder = new TextEncoder();

/** Counted in UTF-16 code units as typed, spaces included. */
export function passphraseLongEnough(passphrase: unknown): passphrase is string {
  return typeof passphrase === 'string' && passphrase.length >= PASSPHRASE_MIN_LENGTH;
}

export function backupFileName(ms: number): string {
  return `nrv-sauvegarde-${ms}.orvela.json`;
}

function subtleCrypto(): SubtleCrypto {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error('Chiffrement indisponible dans cette page (contexte non sécurisé).');
  return subtle;
}

/**
 * The AES-GCM key of a passphrase. WebCrypto runs PBKDF2 off the page's thread, so the 600 000
 * iterations never freeze the window.
 */
export async function deriveBackupKey(passphrase: string, salt: Uint8Array, iterations: number): Promise<CryptoKey> {
  const subtle = subtleCrypto();
  const material = await subtle.importKey('raw', encoder.encode(passphrase), 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/** The encrypted payload with its salt and IV, bytes kept as bytes (see backupText for the file). */
export function sealBackup(payload: unknown, passphrase: string, iterations = BACKUP_ITERATIONS): Promise<SealedBackup> {
  return sealBackupText(JSON.stringify(payload), passphrase, iterations);
}

/** The same from the payload's JSON text already written (see compactJson for large payloads). */
export async function sealBackupText(payloadText: string, passphrase: string, iterations = BACKUP_ITERATIONS): Promise<SealedBackup> {
  if (!passphraseLongEnough(passphrase)) throw new Error(PASSPHRASE_TOO_SHORT);
  const sel = randomBytes(SALT_LENGTH);
  const iv = randomBytes(IV_LENGTH);
  const key = await deriveBackupKey(passphrase, sel, iterations);
  const plain = encoder.encode(payloadText);
  const sealed = await subtleCrypto().encrypt({ name: 'AES-GCM', iv: iv as BufferSource, tagLength: 128 }, key, plain as BufferSource);
  return { iterations, sel, iv, donnees: new Uint8Array(sealed) };
}

/** Encrypts the payload's JSON text (no indentation). Refuses a passphrase under 6 characters before deriving. */
export async function encryptBackup(payload: unknown, passphrase: string, iterations = BACKUP_ITERATIONS): Promise<BackupFile> {
  const s = await sealBackup(payload, passphrase, iterations);
  return {
    version: 1,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations: s.iterations,
    sel: Array.from(s.sel),
    iv: Array.from(s.iv),
    donnees: Array.from(s.donnees),
  };
}

/** Bytes of a member written as an array of integers 0 to 255; anything else is a damaged file. */
function byteArray(v: unknown): Uint8Array {
  if (v instanceof Uint8Array) return v;
  if (!Array.isArray(v)) throw new Error(RESTORE_FAILED);
  const out = new Uint8Array(v.length);
  for (let i = 0; i < v.length; i++) {
    const b = v[i];
    if (typeof b !== 'number' || !Number.isInteger(b) || b < 0 || b > 255) throw new Error(RESTORE_FAILED);
    out[i] = b;
  }
  return out;
}

function iterationsOf(v: unknown): number {
  if (v === undefined || v === null || v === 0) return BACKUP_ITERATIONS;
  if (typeof v !== 'number' || !Number.isInteger(v) || v < 1) throw new Error(RESTORE_FAILED);
  return v;
}

/**
 * Decrypts a parsed backup file. `version`, `algorithme`, `kdf` and `application` are not looked
 * at; a missing or zero `iterations` means 600 000. Any failure (wrong passphrase, changed byte,
 * malformed member) rejects with the one generic message.
 */
export async function decryptBackup(file: unknown, passphrase: string): Promise<unknown> {
  if (typeof file !== 'object' || file === null || Array.isArray(file)) throw new Error(RESTORE_FAILED);
  const f = file as Record<string, unknown>;
  const iterations = iterationsOf(f.iterations);
  const sel = byteArray(f.sel);
  const iv = byteArray(f.iv);
  const donnees = byteArray(f.donnees);
  try {
    const key = await deriveBackupKey(passphrase, sel, iterations);
    const plain = await subtleCrypto().decrypt({ name: 'AES-GCM', iv: iv as BufferSource, tagLength: 128 }, key, donnees as BufferSource);
    return await readJsonObject(new TextDecoder('utf-8', { fatal: true }).decode(plain));
  } catch {
    throw new Error(RESTORE_FAILED);
  }
}
