// The single top-level component: start-up, first screen, navigation and the main shell.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { MODULES, moduleById } from '../domain/catalogue';
import { readTable } from '../store/records';
import { loadExamples } from '../store/examples';
import { hasHost } from '../platform/host';
import { listAccounts, type Account } from '../access/accounts';
import { permissionsFor } from '../access/roles';
import { closeSession, openSession } from '../access/session';
import { LOCK_REASONS, type ExpiryCause } from '../access/activity';
import { useActivityClock } from '../access/useActivityClock';
import { SetupWizard } from '../access/SetupWizard';
import { SignIn } from '../access/SignIn';
import { EquipeScreen } from '../access/EquipeScreen';
import { AccountsUnreadable } from '../access/AccountsUnreadable';
import { ABANDON_FORM_EVENT, ModuleWorkspace, type WorkspaceView } from '../workspace/ModuleWorkspace';
import {
  applyFormPreferences,
  applyTheme,
  applyUserFormPreferences,
  defaultFormPreferences,
  readFormPreferences,
  readTheme,
  toggledTheme,
  watchOnScreenKeyboard,
  type Theme,
} from './display';
import { clearFittedText, fitText } from '../platform/textFit';
import { isPhoneMode, watchPhoneMode } from '../platform/viewport';
import { runBack } from '../platform/backHandlers';
import { AboutScreen, TitleOnlyScreen } from './AboutScreen';
import { BottomBar, ContextBar, EntryHeader, GuardDialog, Header, ModulesDrawer, PlusDrawer, Sidebar, APP_NAME, type ChromeActions, type ChromeState } from './Chrome';
import { Dashboard } from './Dashboard';
import { deviceShortId } from './deviceId';
import { JournalScreen } from './JournalScreen';
import { locationOf, pop, push, screenAllowed, SCREENS, trapBrowserBack, type ScreenId, type StackEntry } from './navigation';
import { SettingsScreen, type FormPrefs } from './SettingsScreen';
import { detectNetwork, pageFacts, principalStart, type NetworkInfo } from './startup';
import { defaultStructure, lookupCountry, readStructure, type Structure } from './structure';

export const BACK_EVENT = 'orvela-back';

/** Raises the back step; the shell's handler performs it. */
export function goBack(): void {
  window.dispatchEvent(new Event(BACK_EVENT));
}

type Counts = Record<string, number>;

async function countLocal(): Promise<Counts> {
  const counts: Counts = {};
  await Promise.all(
    MODULES.map(async (m) => {
      try {
        counts[m.id] = (await readTable(m.table)).filter((r) => r.est_formation !== true).length;
      } catch {
        counts[m.id] = 0;
      }
    }),
  );
  return counts;
}

export function App() {
  const [ready, setReady] = useState(false);
  const [collaborator, setCollaborator] = useState(false);
  const [network, setNetwork] = useState<NetworkInfo>({ estSecondaire: false, inviteParam: '' });
  const [account, setAccount] = useState<Account | null>(null);
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [locked, setLocked] = useState(false);
  const [lockReason, setLockReason] = useState('');
  /** Why the accounts could not be read at start-up; empty once they were. */
  const [accountsUnreadable, setAccountsUnreadable] = useState('');
  const [structure, setStructure] = useState<Structure>(defaultStructure);
  const [screen, setScreen] = useState<ScreenId>('accueil');
  const [moduleId, setModuleId] = useState<string>(MODULES[0].id);
  const [stack, setStack] = useState<StackEntry[]>([]);
  const [dirty, setDirty] = useState(false);
  const [moduleView, setModuleView] = useState<WorkspaceView>('liste');
  const [pending, setPending] = useState<null | (() => void)>(null);
  const [formation, setFormation] = useState(false);
  const [modulesOpen, setModulesOpen] = useState(false);
  const [plusOpen, setPlusOpen] = useState(false);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [counts, setCounts] = useState<Counts>({});
  const [arrival, setArrival] = useState(0);
  const [theme, setThemeState] = useState<Theme>(() => readTheme());
  const [phone, setPhone] = useState(() => isPhoneMode());
  const [formPrefs, setFormPrefsState] = useState<FormPrefs>(() => readFormPreferences());

  const perms = useMemo(() => permissionsFor(account?.role), [account]);
  const identifiant = account?.identifiant ?? '';

  const recount = useCallback(async () => {
    // Collaborator devices count their snapshot tables; until a snapshot arrives there is nothing.
    if (collaborator) return;
    setCounts(await countLocal());
  }, [collaborator]);

  /** The principal device's start-up after detection; run again by "Réessayer" when the accounts were unreadable. */
  const startPrincipal = async () => {
    const start = await principalStart(listAccounts);
    if (start.kind === 'unreadable') {
      setAccountsUnreadable(start.message);
      return;
    }
    if (start.kind !== 'setup') {
      setAccount(start.account);
      setLocked(start.kind === 'locked');
      setLockReason(start.kind === 'locked' ? LOCK_REASONS.demarrage : '');
    }
    setAccounts(start.accounts);
    setStructure(await readStructure());
    setCounts(await countLocal());
    setAccountsUnreadable('');
  };

  // Start-up, once per window load.
  useEffect(() => {
    let live = true;
    (async () => {
      const info = await detectNetwork({ ...pageFacts(), inDesktopWindow: hasHost() }, (u, i) => fetch(u, i));
      if (!live) return;
      setNetwork(info);
      if (info.estSecondaire) {
        setCollaborator(true);
      } else {
        await startPrincipal();
      }
      if (live) setReady(true);
    })();
    return () => {
      live = false;
    };
  }, []);

  // Theme and form preferences follow the signed-in account; nothing is written under its keys
  // before this read. While locked nobody is signed in: the account that happens to be current
  // (the first one at start-up) must not lend its preferences to the screen nor to whoever
  // signs in next, so the device's own apply until then.
  const prefsAccountId = locked ? undefined : account?.id;
  useEffect(() => {
    const id = prefsAccountId;
    const t = readTheme(id);
    applyTheme(t, id);
    setThemeState(t);
    const prefs = readFormPreferences(id);
    applyFormPreferences(prefs, id);
    setFormPrefsState(prefs);
  }, [prefsAccountId]);

  // Phone mode follows the window; a change of mode brings that mode's form preferences.
  useEffect(() => {
    const stop = watchPhoneMode(setPhone);
    const stopKeyboard = watchOnScreenKeyboard();
    return () => {
      stop();
      stopKeyboard();
    };
  }, []);
  useEffect(() => setPhone(isPhoneMode()), [account?.id, ready, locked, screen]);
  const firstPhone = useRef(true);
  useEffect(() => {
    if (firstPhone.current) {
      firstPhone.current = false;
      return;
    }
    const prefs = readFormPreferences(prefsAccountId);
    applyFormPreferences(prefs, prefsAccountId);
    setFormPrefsState(prefs);
  }, [phone]);

  // Phones fit the header title to its line; wider screens drop any fitted size.
  const titleEl = useRef<HTMLHeadingElement | null>(null);
  useEffect(() => {
    const fit = () => {
      const el = titleEl.current;
      if (!el) return;
      if (isPhoneMode()) fitText(el, 10, 16.5);
      else clearFittedText(el);
    };
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  });

  const closeDrawers = () => {
    setModulesOpen(false);
    setPlusOpen(false);
  };

  const lock = useCallback(
    (reason: string = LOCK_REASONS.manuel) => {
      if (collaborator) {
        // The collaborator client ends the network session; without it the device returns to the join screen.
        setAccount(null);
      } else {
        closeSession();
        setLockReason(reason);
        setLocked(true);
      }
      setModulesOpen(false);
      setPlusOpen(false);
      setPending(null);
    },
    [collaborator],
  );

  const onExpire = useCallback((_cause: ExpiryCause, message: string) => lock(message), [lock]);
  const resetClock = useActivityClock(ready && account !== null && !locked, collaborator, onExpire);

  // Current values for handlers registered once. Nothing navigates unless someone is signed in
  // and the shell is unlocked, whoever asks (menus, back key, the diagnostic hook).
  const signedInNow = ready && account !== null && !locked;
  const cur = useRef({ screen, moduleId, dirty, stack, modulesOpen, plusOpen, pending, perms, collaborator, signedInNow });
  cur.current = { screen, moduleId, dirty, stack, modulesOpen, plusOpen, pending, perms, collaborator, signedInNow };

  /** Runs a navigation at once, or holds it behind the dialog when a form has unsaved input. */
  const guarded = (action: () => void) => {
    const c = cur.current;
    if (!c.signedInNow) return;
    if (c.screen === 'module' && c.dirty) {
      closeDrawers();
      setPending(() => action);
      return;
    }
    action();
  };

  const arrive = () => {
    setDirty(false);
    setModuleView('liste');
    closeDrawers();
    setArrival((n) => n + 1);
    window.scrollTo(0, 0);
  };

  const openModule = (id: string) => {
    if (!moduleById(id)) return;
    guarded(() => {
      const c = cur.current;
      setStack((s) => push(s, locationOf(c.screen, c.moduleId), { ecran: 'module', moduleId: id }));
      setModuleId(id);
      setScreen('module');
      arrive();
    });
  };

  const goTo = (target: ScreenId, reset = false) => {
    const c = cur.current;
    if (!screenAllowed(target, c.perms, c.collaborator)) return;
    guarded(() => {
      const now = cur.current;
      if (reset || target === 'accueil') setStack([]);
      else setStack((s) => push(s, locationOf(now.screen, now.moduleId), { ecran: target }));
      setScreen(target);
      arrive();
      if (target === 'accueil') void recount();
      if (target === 'equipe') void listAccounts().then(setAccounts, () => undefined);
    });
  };

  // The back step: whatever is open on top (calendar, dialog, drawer, workspace view) takes it
  // first, newest first; otherwise the shell returns to the previous screen.
  useEffect(() => {
    const onBack = () => {
      const c = cur.current;
      if (!c.signedInNow) return;
      if (runBack()) return;
      const r = pop(c.stack, locationOf(c.screen, c.moduleId));
      if (!r.previous) return;
      setStack(r.stack);
      if (r.previous.ecran === 'module' && r.previous.moduleId) setModuleId(r.previous.moduleId);
      setScreen(r.previous.ecran);
      setDirty(false);
      setModuleView('liste');
      setArrival((n) => n + 1);
      if (r.previous.ecran === 'accueil') void recount();
    };
    window.addEventListener(BACK_EVENT, onBack);
    return () => window.removeEventListener(BACK_EVENT, onBack);
  }, [recount]);

  // The browser's Back (browser mode, phones) runs the back step of the main shell instead of
  // leaving the application; the entry screens have no back step.
  const shellShown = useRef(false);
  shellShown.current = ready && account !== null && !locked;
  useEffect(
    () =>
      trapBrowserBack(window, () => {
        if (shellShown.current) goBack();
      }),
    [],
  );

  // Leaving or reloading the page with unsaved input in a form asks first.
  const formDirty = screen === 'module' && dirty;
  useEffect(() => {
    if (!formDirty) return;
    const warn = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = true; // older engines ask only when this is set
    };
    window.addEventListener('beforeunload', warn);
    return () => window.removeEventListener('beforeunload', warn);
  }, [formDirty]);

  // Diagnostic hook: the same guarded entry points the menus use (permission rules included).
  useEffect(() => {
    (window as unknown as { __orvelaNavigation?: unknown }).__orvelaNavigation = { goTo, openModule, back: goBack };
  });

  const toggleTheme = () => {
    const next = toggledTheme(theme);
    applyTheme(next, prefsAccountId);
    setThemeState(next);
  };

  const changeFormPrefs = (p: FormPrefs) => setFormPrefsState(applyUserFormPreferences(p, prefsAccountId));
  const resetFormPrefs = () => setFormPrefsState(applyFormPreferences(defaultFormPreferences(), prefsAccountId));

  const signedIn = (a: Account, list?: Account[]) => {
    openSession(a.id);
    resetClock();
    setAccount(a);
    if (list) setAccounts(list);
    setLocked(false);
    setLockReason('');
    setStack([]);
    setScreen('accueil');
    setDirty(false);
    setArrival((n) => n + 1);
  };

  if (!ready) return <div class="nv-loading">Chargement de {APP_NAME}...</div>;

  if (!collaborator && accountsUnreadable) {
    return (
      <div class="nv-app">
        <EntryHeader />
        <main class="nv-entry-main">
          <AccountsUnreadable message={accountsUnreadable} onRetry={startPrincipal} />
        </main>
      </div>
    );
  }

  if (collaborator && !account) {
    return (
      <div class="nv-app">
        <EntryHeader />
        <main class="nv-entry-main" data-testid="ecran-rejoindre">
          <TitleOnlyScreen title={network.structure_nom ? `Rejoindre l'équipe — ${network.structure_nom}` : "Rejoindre l'équipe"} testId="rejoindre-equipe" />
        </main>
      </div>
    );
  }

  if (!account) {
    return (
      <div class="nv-app">
        <EntryHeader />
        <main class="nv-entry-main">
          <SetupWizard
            onDone={(owner: Account, s: Structure) => {
              setStructure(s);
              signedIn(owner, [owner]);
              void recount();
            }}
          />
        </main>
      </div>
    );
  }

  if (locked) {
    return (
      <div class="nv-app">
        <EntryHeader />
        <main class="nv-entry-main">
          <SignIn accounts={accounts} reason={lockReason} onSuccess={(a: Account, list: Account[]) => signedIn(a, list)} />
        </main>
      </div>
    );
  }

  const chromeState: ChromeState = {
    screen,
    moduleId,
    theme,
    collaborator,
    identifiant,
    rights: {
      parametres: !collaborator && perms.peutGererParametres,
      equipe: !collaborator && perms.peutGererEquipe,
      journal: !collaborator && perms.peutVoirAudit,
    },
  };
  const actions: ChromeActions = { openModule, goTo, goBack, toggleTheme, lock: () => lock() };
  const descriptor = SCREENS[screen];
  const bottomVisible = descriptor.afficherBarreInferieure && !(screen === 'module' && moduleView !== 'liste');
  const mod = moduleById(moduleId) ?? MODULES[0];

  let content;
  switch (screen) {
    case 'module':
      content = (
        <ModuleWorkspace
          key={`${mod.id}-${arrival}`}
          module={mod}
          identifiant={identifiant}
          role={String(account.role)}
          devise={structure.devise}
          structure={structure}
          formation={formation}
          onDirtyChange={setDirty}
          onViewChange={(view) => setModuleView(view)}
          onStartTraining={(id) => {
            setModuleId(id);
            setFormation(true);
          }}
          onDataChanged={() => void recount()}
        />
      );
      break;
    case 'parametres':
      content = (
        <SettingsScreen
          key={arrival}
          structure={structure}
          onStructure={setStructure}
          identifiant={identifiant}
          phone={phone}
          formPrefs={formPrefs}
          onFormPrefs={changeFormPrefs}
          onResetFormPrefs={resetFormPrefs}
          onDataChanged={() => void recount()}
        />
      );
      break;
    case 'equipe':
      content = (
        <EquipeScreen
          key={arrival}
          identifiant={identifiant}
          role={String(account.role)}
          telephoneParDefaut={`${lookupCountry(structure.paysCode).indicatif} `}
          serveur={null}
          onAccountsChanged={(list: Account[]) => setAccounts(list)}
        />
      );
      break;
    case 'journal':
      content = <JournalScreen key={arrival} />;
      break;
    case 'formation':
      content = <TitleOnlyScreen key={arrival} title="Formation hors ligne" testId="ecran-formation" />;
      break;
    case 'aide':
      content = <TitleOnlyScreen key={arrival} title="Aide interactive" testId="ecran-aide" />;
      break;
    case 'apropos':
      content = <AboutScreen key={arrival} />;
      break;
    default:
      content = (
        <Dashboard
          structure={structure}
          nomComplet={account.nom_complet}
          role={String(account.role)}
          phone={phone}
          counts={counts}
          collaborator={collaborator}
          online={false}
          deviceId={collaborator ? '' : deviceShortId()}
          canWrite={perms.peutEcrire}
          onLoadExamples={async () => {
            await loadExamples(identifiant || 'proprietaire');
            await recount();
          }}
          onOpenModule={openModule}
          onOpenHelp={() => goTo('aide')}
        />
      );
  }

  return (
    <div class="nv-app">
      {formation && (
        <div class="nv-banner" role="status">
          Mode formation — Données fictives isolées
          <button type="button" onClick={() => setFormation(false)}>
            Revenir au mode opérationnel
          </button>
        </div>
      )}
      <Header
        state={chromeState}
        actions={actions}
        sidebarCollapsed={sidebarCollapsed}
        modulesOpen={modulesOpen}
        titleRef={(el) => {
          titleEl.current = el;
        }}
        onToggleSidebar={() => setSidebarCollapsed((v) => !v)}
        onToggleModules={() => {
          setModulesOpen((v) => !v);
          setPlusOpen(false);
        }}
      />
      <ContextBar screen={screen} actions={actions} />
      <div class="nv-body">
        <Sidebar state={chromeState} actions={actions} collapsed={sidebarCollapsed} />
        <main class="nv-main" data-ecran={screen} data-pile-retour={stack.length}>
          {content}
        </main>
      </div>
      <BottomBar
        state={chromeState}
        actions={actions}
        visible={bottomVisible}
        plusOpen={plusOpen}
        onTogglePlus={() => {
          setPlusOpen((v) => !v);
          setModulesOpen(false);
        }}
      />
      {modulesOpen && <ModulesDrawer state={chromeState} actions={actions} onClose={closeDrawers} />}
      {plusOpen && <PlusDrawer state={chromeState} actions={actions} onClose={closeDrawers} />}
      {pending && (
        <GuardDialog
          onStay={() => setPending(null)}
          onLeave={() => {
            const action = pending;
            setPending(null);
            setDirty(false);
            cur.current.dirty = false;
            window.dispatchEvent(new Event(ABANDON_FORM_EVENT));
            action();
          }}
        />
      )}
    </div>
  );
}
