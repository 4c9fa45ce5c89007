import { createCipheriv, createDecipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  backupFileName,
  BACKUP_ITERATIONS,
  decryptBackup,
  sealBackup,
  encryptBackup,
  PASSPHRASE_TOO_SHORT,
  RESTORE_FAILED,
  type BackupFile,
} from './backupFile';
import { asciiToBase64Sliced, backupFileBytes, readBackupText } from './backupText';

const payload = { application: 'com.orvela.norvane', exporte_le: '2026-12-13T10:00:00.000Z', structure: { nomOrganisme: 'Hôtel Ébène' }, chambres_hotel: [{ id: 'a', numero_chambre: 'CH-1' }] };
const FAST = 1000;

afterEach(() => vi.restoreAllMocks());

/** The file decrypted by Node's own crypto module: proves the format, not our round trip. */
function nodeDecrypt(file: BackupFile, passphrase: string): unknown {
  const key = pbkdf2Sync(Buffer.from(passphrase, 'utf8'), Buffer.from(file.sel), file.iterations ?? BACKUP_ITERATIONS, 32, 'sha256');
  const data = Buffer.from(file.donnees);
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(file.iv));
  decipher.setAuthTag(data.subarray(data.length - 16));
  return JSON.parse(Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]).toString('utf8'));
}

describe('backup file', () => {
  test('written as specified and read back by node:crypto at 600 000 iterations', async () => {
    const file = await encryptBackup(payload, 'phrase très secrète');
    expect(Object.keys(file)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(file).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000 });
    expect(file.sel).toHaveLength(16);
    expect(file.iv).toHaveLength(12);
    // ciphertext of the compact JSON text plus the 16-byte tag
    expect(file.donnees).toHaveLength(new TextEncoder().encode(JSON.stringify(payload)).length + 16);
    expect(nodeDecrypt(file, 'phrase très secrète')).toEqual(payload);

    const text = new TextDecoder().decode(await backupFileBytes({ iterations: file.iterations, sel: new Uint8Array(file.sel), iv: new Uint8Array(file.iv), donnees: new Uint8Array(file.donnees) }));
    expect(text).toBe(JSON.stringify(file, null, 2));
    expect(text.split('\n').slice(5, 7)).toEqual(['  "sel": [', `    ${file.sel[0]},`]);
  });

  test('a file written by node:crypto without `iterations` is read with 600 000', async () => {
    const sel = randomBytes(16);
    const iv = randomBytes(12);
    const key = pbkdf2Sync('six ch', sel, 600_000, 32, 'sha256');
    const cipher = createCipheriv('aes-256-gcm', key, iv);
    const body = Buffer.concat([cipher.update(JSON.stringify(payload), 'utf8'), cipher.final(), cipher.getAuthTag()]);
    const file = { version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', sel: [...sel], iv: [...iv], donnees: [...body] };
    expect(await decryptBackup(file, 'six ch')).toEqual(payload);
    expect(await decryptBackup({ ...file, iterations: 0 }, 'six ch')).toEqual(payload);
  });

  test('two exports of the same data differ in sel, iv and donnees', async () => {
    const a = await encryptBackup(payload, 'même phrase', FAST);
    const b = await encryptBackup(payload, 'même phrase', FAST);
    expect(a.sel).not.toEqual(b.sel);
    expect(a.iv).not.toEqual(b.iv);
    expect(a.donnees).not.toEqual(b.donnees);
    expect(await decryptBackup(b, 'même phrase')).toEqual(payload);
  });

  test('a 5-character passphrase is refused before any derivation; 6 spaces are accepted', async () => {
    const derive = vi.spyOn(globalThis.crypto.subtle, 'deriveKey');
    for (const short of ['', 'abcde', 'éééé\u00e9']) await expect(encryptBackup(payload, short, FAST)).rejects.toThrow(PASSPHRASE_TOO_SHORT);
    expect(derive).not.toHaveBeenCalled();
    const file = await encryptBackup(payload, '      ', FAST);
    expect(await decryptBackup(file, '      ')).toEqual(payload);
  });

  test.each([
    ['wrong passphrase', (f: BackupFile) => f, 'autre phrase'],
    ['one number of donnees changed', (f: BackupFile) => ({ ...f, donnees: f.donnees.map((b, i) => (i === 5 ? (b + 1) % 256 : b)) }), 'bonne phrase'],
    ['the tag cut off', (f: BackupFile) => ({ ...f, donnees: f.donnees.slice(0, -1) }), 'bonne phrase'],
    ['another iv', (f: BackupFile) => ({ ...f, iv: f.iv.map((b) => b ^ 1) }), 'bonne phrase'],
    ['a byte out of range', (f: BackupFile) => ({ ...f, donnees: [...f.donnees.slice(0, -1), 256] }), 'bonne phrase'],
    ['sel not an array', (f: BackupFile) => ({ ...f, sel: 'abc' }), 'bonne phrase'],
    ['not an object', () => [1, 2, 3], 'bonne phrase'],
  ])('%s gives the generic message', async (_name, damage, passphrase) => {
    const file = await encryptBackup(payload, 'bonne phrase', FAST);
    await expect(decryptBackup(damage(file) as never, passphrase)).rejects.toThrow(RESTORE_FAILED);
  });

  test('file name carries the export time in milliseconds', () => {
    expect(backupFileName(1765620000123)).toBe('nrv-sauvegarde-1765620000123.orvela.json');
  });

  test('the sliced writer and reader agree with JSON on every shape a file may take', async () => {
    const sealed = await sealBackup(payload, 'bonne phrase', FAST);
    const empty = { iterations: 7, sel: new Uint8Array(0), iv: new Uint8Array([0]), donnees: new Uint8Array([255, 0, 10, 100]) };
    for (const s of [sealed, empty]) {
      const text = new TextDecoder().decode(await backupFileBytes(s));
      const asJson = JSON.parse(text);
      expect(text).toBe(JSON.stringify(asJson, null, 2));
      const read = await readBackupText(text);
      expect({ ...read, sel: [...(read.sel as Uint8Array)], iv: [...(read.iv as Uint8Array)], donnees: [...(read.donnees as Uint8Array)] }).toEqual(asJson);
    }
    const compact = JSON.stringify({ ...(await encryptBackup(payload, 'bonne phrase', FAST)), extra: { a: [1, '[', { b: '}' }] } });
    expect(await decryptBackup(await readBackupText(compact), 'bonne phrase')).toEqual(payload);
    expect((await readBackupText(compact)).extra).toEqual({ a: [1, '[', { b: '}' }] });
  });

  test.each([
    ['{"sel": [1, 256]}', { sel: [1, 256] }],
    ['{"sel": [-1]}', { sel: [-1] }],
    ['{"sel": [1.5, 2]}', { sel: [1.5, 2] }],
    ['{"sel": ["1"]}', { sel: ['1'] }],
    ['{"sel": [[1]]}', { sel: [[1]] }],
    [' {"iterations": 12 , "sel" : [ 1 , 2 ] } ', { iterations: 12, sel: new Uint8Array([1, 2]) }],
    ['{}', {}],
  ])('reads %s as JSON does', async (text, expected) => {
    expect(await readBackupText(text)).toEqual(expected);
  });

  test.each(['', '[1,2]', '{"sel": [01]}', '{"sel": [1,]}', '{"sel": [1] x', '{"sel": [1]} {}', '{"a" 1}', '{"a": 1,}', 'null'])('refuses %s', async (text) => {
    await expect(readBackupText(text)).rejects.toThrow();
  });

  test('base64 in slices joins exactly across slice boundaries', async () => {
    for (const n of [0, 1, 2, 600_000, 1_300_001]) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => 32 + (i % 95));
      expect(await asciiToBase64Sliced(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    }
  });
});
