import { sanitizePin } from './digest';

/**
 * The input handler's half shared by every PIN field: keeps the digits of what was typed and
 * writes them back to the input, since the state may not change (a letter typed) and the
 * letter must still disappear. PIN inputs carry no `maxlength`: the browser would cut a pasted
 * "12 34 56" to "12 34 " before the spaces are dropped; the six-digit cap applies here, after
 * the filtering.
 */
export function keepPinDigits(e: Event): string {
  const input = e.currentTarget as HTMLInputElement;
  const kept = sanitizePin(input.value);
  input.value = kept;
  return kept;
}
