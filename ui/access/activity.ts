// Activity clock and automatic lock. The clock keeps the time of the last pointer or key press
// and of the moment the page was hidden; a periodic check ends the session once the limit is
// reached. Time and timers are injectable so tests can move the clock without waiting.

export const PRINCIPAL_IDLE_LIMIT_MS = 900_000;
export const COLLABORATOR_IDLE_LIMIT_MS = 300_000;
export const ACTIVITY_CHECK_PERIOD_MS = 15_000;

/** Why the clock expired: no input for the limit, or the page stayed hidden for the limit. */
export type ExpiryCause = 'inactivite' | 'arriere_plan';

export const LOCK_REASONS = {
  demarrage: 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.',
  manuel: 'Session verrouillée manuellement.',
  inactivite: "Verrouillage automatique après 15 minutes d'inactivité.",
  arriere_plan: 'Verrouillage automatique après 15 minutes en arrière-plan.',
} as const;

export const COLLABORATOR_END_REASONS = {
  manuel: "Vous avez été déconnecté de l'équipe.",
  inactivite: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  arriere_plan: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
} as const;

/** The text shown after an automatic expiry: lock reason on the principal device, join-screen message otherwise. */
export function expiryMessage(cause: ExpiryCause, collaborator: boolean): string {
  return collaborator ? COLLABORATOR_END_REASONS[cause] : LOCK_REASONS[cause];
}

export function idleLimitMs(collaborator: boolean): number {
  return collaborator ? COLLABORATOR_IDLE_LIMIT_MS : PRINCIPAL_IDLE_LIMIT_MS;
}

interface VisibilitySource extends EventTarget {
  readonly visibilityState?: string;
  readonly hidden?: boolean;
}

export interface ActivityClockOptions {
  collaborator: boolean;
  /** Called once per expiry; the clock stops itself first and is started again after sign-in. */
  onExpire: (cause: ExpiryCause, message: string) => void;
  now?: () => number;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  /** Where pointer and key presses are listened for (the window). */
  inputTarget?: EventTarget | null;
  /** Where visibility changes are listened for (the document). */
  visibilityTarget?: VisibilitySource | null;
}

export interface ActivityClock {
  /** Starts listening and checking; also resets the last activity time. */
  start(): void;
  stop(): void;
  /** Sets the last activity time to now and forgets any noted hidden time (sign-in). */
  reset(): void;
  /** Runs the periodic test at once (the timer calls it every 15 s). */
  check(): void;
  readonly running: boolean;
  readonly lastActivity: number;
}

const INPUT_EVENTS = ['pointerdown', 'keydown'] as const;

function isHidden(source: VisibilitySource): boolean {
  if (typeof source.visibilityState === 'string') return source.visibilityState === 'hidden';
  return source.hidden === true;
}

export function createActivityClock(options: ActivityClockOptions): ActivityClock {
  const now = options.now ?? (() => Date.now());
  const schedule = options.setInterval ?? ((fn: () => void, ms: number) => globalThis.setInterval(fn, ms));
  const cancel = options.clearInterval ?? ((h: unknown) => globalThis.clearInterval(h as ReturnType<typeof setInterval>));
  const inputTarget = options.inputTarget === undefined ? (globalThis as unknown as EventTarget) : options.inputTarget;
  const visibilityTarget =
    options.visibilityTarget === undefined ? ((globalThis as { document?: VisibilitySource }).document ?? null) : options.visibilityTarget;
  const limit = idleLimitMs(options.collaborator);

  let running = false;
  let timer: unknown = null;
  let lastActivity = now();
  let hiddenSince: number | null = null;

  const expire = (cause: ExpiryCause) => {
    stop();
    options.onExpire(cause, expiryMessage(cause, options.collaborator));
  };

  const onInput = () => {
    lastActivity = now();
  };

  const onVisibility = () => {
    if (!running || !visibilityTarget) return;
    if (isHidden(visibilityTarget)) {
      hiddenSince ??= now();
      return;
    }
    const since = hiddenSince;
    hiddenSince = null;
    if (since !== null && now() - since >= limit) expire('arriere_plan');
  };

  const check = () => {
    if (!running) return;
    if (now() - lastActivity >= limit) expire('inactivite');
  };

  function start() {
    if (running) {
      reset();
      return;
    }
    running = true;
    reset();
    for (const type of INPUT_EVENTS) inputTarget?.addEventListener(type, onInput, { capture: true, passive: true });
    visibilityTarget?.addEventListener('visibilitychange', onVisibility);
    if (visibilityTarget && isHidden(visibilityTarget)) hiddenSince = now();
    timer = schedule(check, ACTIVITY_CHECK_PERIOD_MS);
  }

  function stop() {
    if (!running) return;
    running = false;
    for (const type of INPUT_EVENTS) inputTarget?.removeEventListener(type, onInput, { capture: true });
    visibilityTarget?.removeEventListener('visibilitychange', onVisibility);
    if (timer !== null) cancel(timer);
    timer = null;
    hiddenSince = null;
  }

  function reset() {
    lastActivity = now();
    hiddenSince = null;
  }

  return {
    start,
    stop,
    reset,
    check,
    get running() {
      return running;
    },
    get lastActivity() {
      return lastActivity;
    },
  };
}
