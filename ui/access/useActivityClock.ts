// Runs the activity clock while `active` (an account is current and the shell is not locked).
// Returns reset(), which the shell calls on every sign-in.
import { useEffect, useRef } from 'preact/hooks';
import { createActivityClock, type ActivityClock, type ExpiryCause } from './activity';

export function useActivityClock(
  active: boolean,
  collaborator: boolean,
  onExpire: (cause: ExpiryCause, message: string) => void,
): () => void {
  const clockRef = useRef<ActivityClock | null>(null);
  const expireRef = useRef(onExpire);
  expireRef.current = onExpire;

  useEffect(() => {
    if (!active) return;
    const clock = createActivityClock({ collaborator, onExpire: (cause, message) => expireRef.current(cause, message) });
    clockRef.current = clock;
    clock.start();
    return () => {
      clock.stop();
      if (clockRef.current === clock) clockRef.current = null;
    };
  }, [active, collaborator]);

  return () => clockRef.current?.reset();
}
