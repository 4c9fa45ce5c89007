// How one stored value looks in a list cell.
import type { FieldDefinition, ModuleRecord } from '../domain/types';
import { displayFieldValue } from '../domain/values';
import { badgeColour } from './listLogic';

export function StatusBadge({ value }: { value: unknown }) {
  const text = value === undefined || value === null ? '' : String(value);
  return <span class={`ws-badge ws-badge-${badgeColour(text)}`}>{text}</span>;
}

export function CellValue(props: { field: FieldDefinition | undefined; record: ModuleRecord; devise: string }) {
  const { field, record, devise } = props;
  const value = field ? record[field.cle] : undefined;
  if (field?.type === 'statut') return <StatusBadge value={value} />;
  return <>{field ? displayFieldValue(field, value, devise) : ''}</>;
}
