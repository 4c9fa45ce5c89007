// Where the shell is (screen, module, back stack), the unsaved-input guard, the drawers and the
// back step. Nothing navigates unless someone is signed in and the shell is unlocked, whoever
// asks (menus, back key, the browser's Back, the diagnostic hook).
import { useEffect, useRef, useState } from 'preact/hooks';
import { MODULES, moduleById } from '../domain/catalogue';
import type { Permissions } from '../access/roles';
import { runBack } from '../platform/backHandlers';
import type { OpenRequest, WorkspaceView } from '../workspace/ModuleWorkspace';
import { locationOf, pop, push, screenAllowed, trapBrowserBack, type ScreenId, type StackEntry } from './navigation';

export const BACK_EVENT = 'orvela-back';

/** Raises the back step; the shell's handler performs it. */
export function goBack(): void {
  window.dispatchEvent(new Event(BACK_EVENT));
}

export interface NavigationInputs {
  signedInNow: boolean;
  perms: Permissions;
  collaborator: boolean;
  /** Counts again for the dashboard. */
  recount: () => Promise<void>;
  /** Reads the accounts again for the team screen. */
  refreshAccounts: () => void;
}

export function useNavigation(inputs: NavigationInputs) {
  const [screen, setScreen] = useState<ScreenId>('accueil');
  const [moduleId, setModuleId] = useState<string>(MODULES[0].id);
  const [stack, setStack] = useState<StackEntry[]>([]);
  const [dirty, setDirty] = useState(false);
  const [moduleView, setModuleView] = useState<WorkspaceView>('liste');
  const drawers = useDrawers();
  const { closeDrawers } = drawers;
  const [arrival, setArrival] = useState(0);
  // What the module opened last is asked to show (a record's sheet, a pre-filled form); any other
  // arrival drops it.
  const [openRequest, setOpenRequest] = useState<OpenRequest | null>(null);
  // What the open form drops when the guard leaves it without saving (its new record's autosave).
  const formAbandon = useRef<(() => void) | null>(null);
  const registerAbandon = (drop: (() => void) | null) => {
    formAbandon.current = drop;
  };

  // Current values for handlers registered once.
  const cur = useRef<Current>({ screen, moduleId, dirty, stack, inputs });
  cur.current = { screen, moduleId, dirty, stack, inputs };
  const { pending, guarded, stayInForm, leaveForm } = useFormGuard(cur, closeDrawers, setDirty, () => formAbandon.current?.());

  const arrive = () => {
    setDirty(false);
    setModuleView('liste');
    closeDrawers();
    setArrival((n) => n + 1);
    setOpenRequest(null);
    window.scrollTo(0, 0);
  };

  /** Opens a module, on a record's sheet or a pre-filled new form when `request` says so. */
  const openModule = (id: string, request?: OpenRequest) => {
    if (!moduleById(id)) return;
    guarded(() => {
      const c = cur.current;
      setStack((s) => push(s, locationOf(c.screen, c.moduleId), { ecran: 'module', moduleId: id }));
      setModuleId(id);
      setScreen('module');
      arrive();
      if (request) setOpenRequest(request);
    });
  };
  const openRecord = (request: OpenRequest) => openModule(request.moduleId, request);

  const goTo = (target: ScreenId, reset = false) => {
    const { inputs: i } = cur.current;
    if (!screenAllowed(target, i.perms, i.collaborator)) return;
    guarded(() => {
      const now = cur.current;
      if (reset || target === 'accueil') setStack([]);
      else setStack((s) => push(s, locationOf(now.screen, now.moduleId), { ecran: target }));
      setScreen(target);
      arrive();
      if (target === 'accueil') void now.inputs.recount();
      if (target === 'equipe') now.inputs.refreshAccounts();
    });
  };

  // The back step: whatever is open on top (calendar, dialog, drawer, workspace view) takes it
  // first, newest first; otherwise the shell returns to the previous screen.
  const backStep = () => {
    const c = cur.current;
    if (!c.inputs.signedInNow) return;
    if (runBack()) return;
    const r = pop(c.stack, locationOf(c.screen, c.moduleId));
    if (!r.previous) return;
    setStack(r.stack);
    if (r.previous.ecran === 'module' && r.previous.moduleId) setModuleId(r.previous.moduleId);
    setScreen(r.previous.ecran);
    setDirty(false);
    setModuleView('liste');
    setArrival((n) => n + 1);
    setOpenRequest(null);
    if (r.previous.ecran === 'accueil') void c.inputs.recount();
  };
  useWindowBindings({
    backStep,
    signedIn: () => cur.current.inputs.signedInNow,
    formDirty: screen === 'module' && dirty,
    diagnostic: { goTo, openModule, back: goBack },
  });

  /** Someone signed in: the dashboard, with an empty stack. */
  const home = () => {
    setStack([]);
    setScreen('accueil');
    setDirty(false);
    setArrival((n) => n + 1);
    setOpenRequest(null);
  };

  /** The shell locked or the session ended: drawers and a held navigation go. */
  const dropOverlays = () => {
    closeDrawers();
    stayInForm();
  };

  return {
    screen,
    moduleId,
    setModuleId,
    stack,
    moduleView,
    setModuleView,
    setDirty,
    pending,
    stayInForm,
    leaveForm,
    ...drawers,
    arrival,
    openRequest,
    openModule,
    openRecord,
    registerAbandon,
    goTo,
    home,
    dropOverlays,
  };
}

export type Navigation = ReturnType<typeof useNavigation>;

interface Current {
  screen: ScreenId;
  moduleId: string;
  dirty: boolean;
  stack: StackEntry[];
  inputs: NavigationInputs;
}

/** The unsaved-input guard: leaving a form with unsaved input waits for the dialog's answer. */
function useFormGuard(cur: { current: Current }, closeDrawers: () => void, setDirty: (dirty: boolean) => void, abandonForm: () => void) {
  const [pending, setPending] = useState<null | (() => void)>(null);

  /** Runs a navigation at once, or holds it behind the dialog when a form has unsaved input. */
  const guarded = (action: () => void) => {
    const c = cur.current;
    if (!c.inputs.signedInNow) return;
    if (c.screen === 'module' && c.dirty) {
      closeDrawers();
      setPending(() => action);
      return;
    }
    action();
  };

  /** The guard's "stay", and whatever drops the held navigation. */
  const stayInForm = () => setPending(null);

  /** The guard's "leave": the form's input is dropped and the held navigation runs. */
  const leaveForm = () => {
    const action = pending;
    setPending(null);
    setDirty(false);
    cur.current.dirty = false;
    abandonForm();
    action?.();
  };

  return { pending, guarded, stayInForm, leaveForm };
}

/** The two menus drawn over the shell (the modules drawer, the "Plus" sheet): one at a time. */
function useDrawers() {
  const [modulesOpen, setModulesOpen] = useState(false);
  const [plusOpen, setPlusOpen] = useState(false);
  return {
    modulesOpen,
    plusOpen,
    toggleModules: () => {
      setModulesOpen((v) => !v);
      setPlusOpen(false);
    },
    togglePlus: () => {
      setPlusOpen((v) => !v);
      setModulesOpen(false);
    },
    closeDrawers: () => {
      setModulesOpen(false);
      setPlusOpen(false);
    },
  };
}

/** The shell's ties to the window: the back event, the browser's Back, the unload warning and the diagnostic hook. */
function useWindowBindings(b: { backStep: () => void; signedIn: () => boolean; formDirty: boolean; diagnostic: object }) {
  const latest = useRef(b);
  latest.current = b;

  useEffect(() => {
    const onBack = () => latest.current.backStep();
    window.addEventListener(BACK_EVENT, onBack);
    return () => window.removeEventListener(BACK_EVENT, onBack);
  }, []);

  // The browser's Back (browser mode, phones) runs the back step of the main shell instead of
  // leaving the application; the entry screens have no back step.
  useEffect(
    () =>
      trapBrowserBack(window, () => {
        if (latest.current.signedIn()) goBack();
      }),
    [],
  );

  // Leaving or reloading the page with unsaved input in a form asks first.
  useEffect(() => {
    if (!b.formDirty) return;
    const warn = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = true; // older engines ask only when this is set
    };
    window.addEventListener('beforeunload', warn);
    return () => window.removeEventListener('beforeunload', warn);
  }, [b.formDirty]);

  // Diagnostic hook: the same guarded entry points the menus use (permission rules included).
  useEffect(() => {
    (window as unknown as { __orvelaNavigation?: unknown }).__orvelaNavigation = latest.current.diagnostic;
  });
}
