// The five hotel modules, in the order the navigation, the store and the examples use.
import { caisse } from './modules/caisse';
import { chambres } from './modules/chambres';
import { menage } from './modules/menage';
import { reservations } from './modules/reservations';
import { sejours } from './modules/sejours';
import type { FieldDefinition, ModuleDefinition } from './types';

export const MODULES: readonly ModuleDefinition[] = [chambres, sejours, reservations, menage, caisse];

export const MODULE_TABLES: readonly string[] = MODULES.map((m) => m.table);

/** Each module's id, for the code that names one module (the front desk's links, the shell). */
export const MODULE_ID = {
  rooms: chambres.id,
  stays: sejours.id,
  reservations: reservations.id,
  housekeeping: menage.id,
  cash: caisse.id,
} as const;

export function moduleById(id: string): ModuleDefinition | undefined {
  return MODULES.find((m) => m.id === id);
}

export function moduleByTable(table: string): ModuleDefinition | undefined {
  return MODULES.find((m) => m.table === table);
}

export function isModuleTable(table: string): boolean {
  return MODULE_TABLES.includes(table);
}

export function fieldByKey(def: ModuleDefinition, cle: string): FieldDefinition | undefined {
  return def.champs.find((f) => f.cle === cle);
}

/** The module's one `statut` field. */
export function statusField(def: ModuleDefinition): FieldDefinition {
  const f = def.champs.find((c) => c.type === 'statut');
  if (!f) throw new Error(`module ${def.id} sans champ statut`);
  return f;
}

/** Secondary indexes of a module table: envelope keys, then the first four columns. */
export function moduleIndexKeys(def: ModuleDefinition): string[] {
  const keys = ['cree_le', 'est_exemple', 'est_formation'];
  for (const c of def.colonnes.slice(0, 4)) if (c && !keys.includes(c) && c !== 'id') keys.push(c);
  return keys;
}

/** "Fiche " and the central object, said once when the object already is a "Fiche …". */
export function sheetName(def: Pick<ModuleDefinition, 'objetCentral'>): string {
  return /^fiche\b/i.test(def.objetCentral) ? def.objetCentral : `Fiche ${def.objetCentral}`;
}
