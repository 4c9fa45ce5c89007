// The plain-text summary of one record sent through the messaging link.
import type { ModuleDefinition } from '../domain/types';
import { displayFieldValue } from '../domain/values';

export function recordSummary(
  def: ModuleDefinition,
  record: Readonly<Record<string, unknown>>,
  nomOrganisme: string,
  devise: string,
): string {
  const lines = [`*${nomOrganisme} — ${def.objetCentral}*`];
  for (const f of def.champs) {
    const v = record[f.cle];
    if (v === undefined || v === null) continue;
    if (String(v).trim() === '') continue;
    lines.push(`- ${f.libelle} : ${displayFieldValue(f, v, devise)}`);
  }
  return lines.join('\n');
}
