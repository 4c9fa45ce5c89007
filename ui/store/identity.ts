// The organisation identity in storage: one record under `parametres` key "structure".
import { defaultStructure, mergeStructure, type Structure } from '../domain/identity';
import { TABLE_JOURNAL, TABLE_PARAMETRES, withTx } from './db';
import { appendJournalTx } from './journal';
import { readParametre } from './keyed';

export const STRUCTURE_KEY = 'structure';

/** The stored record merged over the defaults; the defaults when the store cannot be read. */
export async function readStructure(): Promise<Structure> {
  try {
    return mergeStructure(await readParametre(STRUCTURE_KEY));
  } catch {
    return defaultStructure();
  }
}

/** Stores the record and journals "MAJ_PARAMETRES" in one transaction; rejects when the store fails. */
export function saveStructure(structure: Structure, identifiant?: string | null): Promise<void> {
  return withTx([TABLE_PARAMETRES, TABLE_JOURNAL], 'readwrite', async (tx) => {
    await tx.objectStore(TABLE_PARAMETRES).put({ cle: STRUCTURE_KEY, valeur: structure });
    await appendJournalTx(tx, identifiant || 'proprietaire', 'MAJ_PARAMETRES', STRUCTURE_KEY, structure.nomOrganisme);
  });
}
