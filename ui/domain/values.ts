// Field values: dates, amounts, numbers and the checks before saving.
import { amountRefusal, holdsLettersOfNoAmount } from './amounts';
import type { FieldMessage } from './checks';
import type { FieldDefinition } from './types';
import { filterNumberInput } from './numbers';

export * from './dates';
export * from './amounts';
export * from './numbers';
export * from './checks';

/**
 * What an amount input keeps of the typed text: the number it reads as, "" when blank, or the
 * text itself when it holds letters ("15k"), so that saving refuses it instead of keeping 15.
 */
export function readTypedAmount(typed: string): number | '' | string {
  return holdsLettersOfNoAmount(typed) ? typed : filterNumberInput(typed);
}

/** Every `montant` field whose value is text that reads as no amount, with its message. */
export function amountRefusals(fields: readonly FieldDefinition[], values: Readonly<Record<string, unknown>>): FieldMessage[] {
  const out: FieldMessage[] = [];
  for (const f of fields) {
    if (f.type !== 'montant') continue;
    const message = amountRefusal(f.libelle, values[f.cle]);
    if (message) out.push({ cle: f.cle, message });
  }
  return out;
}
