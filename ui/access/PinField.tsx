// A labelled six-digit PIN input: digits only (a pasted "12 34 56" keeps its six digits), masked,
// numeric keypad on phones. Used wherever a PIN is chosen and confirmed.
import { keepPinDigits } from './pinInput';

export interface PinFieldProps {
  id: string;
  label: string;
  value: string;
  onValue: (digits: string) => void;
  /** "new-password" for one's own PIN; "one-time-code" for someone else's (no password manager offer). */
  autoComplete: string;
}

export function PinField({ id, label, value, onValue, autoComplete }: PinFieldProps) {
  return (
    <div class="acc-field">
      <label for={id}>{label}</label>
      <input
        id={id}
        type="password"
        inputMode="numeric"
        pattern="[0-9]*"
        autoComplete={autoComplete}
        value={value}
        onInput={(e) => onValue(keepPinDigits(e))}
      />
    </div>
  );
}
