// The phone-mode flag, followed on resize and orientation change.
import { useEffect, useState } from 'preact/hooks';
import { isPhoneMode, watchPhoneMode } from './viewport';

export function usePhoneMode(): boolean {
  const [phone, setPhone] = useState(() => isPhoneMode());
  useEffect(() => watchPhoneMode(setPhone), []);
  return phone;
}
