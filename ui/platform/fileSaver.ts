// Saving a generated file (PDF, CSV, backup, sync package, certificate): into the Documents
// folder through the host when there is one, otherwise as a browser download.
import { PRODUCT_NAME } from '../domain/product';
import { hasHost, invoke } from './host';

const BASE64_SLICE = 32_768;
const OBJECT_URL_LIFETIME_MS = 1500;

export interface FileSaveResult {
  ok: boolean;
  /** The full path written by the host, or the file name for a download. */
  chemin: string;
  message: string;
}

/** The product name as a folder name: accents removed, only letters, digits, space, "_" and "-". */
export function appFolderName(productName: string = PRODUCT_NAME): string {
  const cleaned = productName
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .trim();
  return cleaned || 'ORVELA';
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_SLICE));
  }
  return btoa(binary);
}

/** Base64 of the text's UTF-8 bytes. */
export function textToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

export function base64ToBytes(base64: string): Uint8Array {
  const binary = atob(base64.replace(/[\t\n\f\r ]/g, ''));
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function download(nomFichier: string, typeMime: string, contenuBase64: string): void {
  const blob = new Blob([base64ToBytes(contenuBase64) as BlobPart], { type: typeMime });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = nomFichier;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download starts asynchronously: the address must outlive the click a little.
    setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
  }
}

export async function saveFile(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres = false,
): Promise<FileSaveResult> {
  if (hasHost()) {
    try {
      const chemin =
        (await invoke('enregistrer_fichier_local', {
          dossierApp: appFolderName(),
          nomFichier,
          contenuBase64,
          ouvrirApres,
        })) ?? nomFichier;
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (e) {
      return { ok: false, chemin: nomFichier, message: `Échec d'enregistrement Windows : ${errorText(e)}` };
    }
  }
  try {
    download(nomFichier, typeMime, contenuBase64);
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (e) {
    return { ok: false, chemin: nomFichier, message: `Échec du téléchargement : ${errorText(e)}` };
  }
}
