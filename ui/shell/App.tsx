// The single top-level component: start-up, first screen, navigation and the main shell.
import type { ComponentChildren, JSX } from 'preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { MODULES, moduleById } from '../domain/catalogue';
import { listAccounts, type Account } from '../access/accounts';
import { permissionsFor, type Permissions } from '../access/roles';
import { closeSession, openSession } from '../access/session';
import { LOCK_REASONS, type ExpiryCause } from '../access/activity';
import { useActivityClock } from '../access/useActivityClock';
import { SignIn } from '../access/SignIn';
import { AccountsUnreadable } from '../access/AccountsUnreadable';
import { GuardDialog } from '../workspace/dialogs';
import { TitleOnlyScreen } from './AboutScreen';
import { TrainingBanner } from '../training/TrainingBanner';
import { PendingConflicts } from '../exchange/PendingConflicts';
import { BottomBar, ContextBar, EntryHeader, Header, ModulesDrawer, PlusDrawer, Sidebar, type ChromeActions, type ChromeState } from './Chrome';
import { PRODUCT_NAME } from '../domain/product';
import { SCREENS, screenAllowed } from './navigation';
import { SCREEN_VIEWS, type ScreenContext } from './screenViews';
import type { Structure } from '../domain/identity';
import { useDisplayPrefs, useTitleFit, type DisplayPrefs } from './useDisplayPrefs';
import { goBack, useNavigation, type Navigation } from './useNavigation';
import { useStartup, type Startup } from './useStartup';
import { useOwnerCollab, type OwnerCollab } from '../collab/useOwnerCollab';
import { onHotelDaySettings, publishedHotelDay } from '../frontdesk/hotelToday';
import { useCollaborator, type Collaborator } from '../collab/useCollaborator';
import { CLIENT_MESSAGES } from '../collab/collaboratorClient';
import { dropPendingConflicts } from '../exchange/pending';
import { setDraftOwner } from '../workspace/drafts';
import { ConnectionBanner } from '../collab/ConnectionBanner';
import { lazyView } from '../platform/lazyView';

export { BACK_EVENT, goBack } from './useNavigation';

// The front desk's hotel day, published to phones by the collaboration server.
const HOTEL_DAY = { read: publishedHotelDay, onChange: onHotelDaySettings };

// The set-up wizard serves once per installation: loaded when it is needed.
const SetupWizard = lazyView(() => import('../access/SetupWizard').then((m) => m.SetupWizard));
// Only a phone joins, and its key-derivation code is large: the principal device never loads it.
const JoinScreen = lazyView(() => import('../collab/JoinScreen').then((m) => m.JoinScreen));

function EntryFrame(props: { testId?: string; children: ComponentChildren }) {
  return (
    <div class="nv-app">
      <EntryHeader />
      <main class="nv-entry-main" data-testid={props.testId}>
        {props.children}
      </main>
    </div>
  );
}

export function App() {
  const start = useStartup();
  const { ready, collaborator, account, locked } = start;
  const [training, setTraining] = useState(false);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);

  const collab = useCollaborator(ready && collaborator);
  // On a collaborator device the current account and the identity are the server's.
  useEffect(() => {
    if (collaborator) start.setAccount((collab.state.account as unknown as Account | null) ?? null);
  }, [collaborator, collab.state.account]);
  useEffect(() => {
    if (collaborator && collab.state.structure) start.setStructure(collab.state.structure);
  }, [collaborator, collab.state.structure]);
  // Conflicts on screen belong to the account that met them: a sign-out takes them away (the
  // phone keeps its own until that account's next sign-in).
  useEffect(() => {
    if (collaborator && !collab.state.account) dropPendingConflicts();
  }, [collaborator, collab.state.account]);
  // Drafts on the principal device belong to the signed-in account too.
  useEffect(() => {
    if (collaborator) return;
    setDraftOwner(account?.id ?? null);
  }, [collaborator, account?.id]);
  // On a phone, to the account signed in to the server.
  useEffect(() => {
    if (!ready || !collaborator) return;
    setDraftOwner(collab.owner);
    return () => setDraftOwner(null);
  }, [ready, collaborator, collab.owner]);
  const perms = useMemo(() => permissionsFor(account?.role), [account]);
  const signedInNow = ready && account !== null && !locked;

  const nav = useNavigation({
    signedInNow,
    perms,
    collaborator,
    recount: start.recount,
    refreshAccounts: () => void listAccounts().then(start.setAccounts, () => undefined),
  });
  const ownerCollab = useOwnerCollab({
    enabled: ready && !collaborator,
    identifiant: account?.identifiant ?? null,
    structure: start.structure,
    recount: start.recount,
    reloadAccounts: () => void listAccounts().then(start.setAccounts, () => undefined),
    hotelDay: HOTEL_DAY,
  });
  const display = useDisplayPrefs(locked ? undefined : account?.id, [account?.id, ready, locked, nav.screen]);
  const titleRef = useTitleFit();

  // Locking keeps the signed-in shell (screen, open form, what was typed) hidden behind the PIN
  // screen: the same account unlocking finds it as it was; anyone else starts on the dashboard.
  const current = useRef(account);
  current.current = account;
  const heldFor = useRef<string | null>(null);
  const [shellKey, setShellKey] = useState(0);

  const lock = useCallback(
    (reason: string = LOCK_REASONS.manuel) => {
      if (collaborator) {
        // The collaborator client ends the network session; without it the device returns to the join screen.
        void collab.client.signOut(reason === LOCK_REASONS.manuel ? CLIENT_MESSAGES.deconnecte : reason);
      } else {
        closeSession();
        heldFor.current = current.current?.id ?? null;
        start.setLockReason(reason);
        start.setLocked(true);
      }
      nav.dropOverlays();
    },
    [collaborator],
  );

  const onExpire = useCallback((_cause: ExpiryCause, message: string) => lock(message), [lock]);
  const resetClock = useActivityClock(signedInNow, collaborator, onExpire);

  const signedIn = (a: Account, list?: Account[]) => {
    const returning = heldFor.current !== null && heldFor.current === a.id;
    heldFor.current = null;
    openSession(a.id);
    resetClock();
    start.setAccount(a);
    if (list) start.setAccounts(list);
    start.setLocked(false);
    start.setLockReason('');
    if (returning) return;
    setShellKey((k) => k + 1);
    nav.home();
  };

  // A phone loads its join screen while its session is resumed, so that it shows at once.
  if (collaborator) void JoinScreen.preload().catch(() => undefined);
  if (!ready || (collaborator && !collab.resumed)) return <div class="nv-loading">Chargement de {PRODUCT_NAME}...</div>;
  const join = (
    <JoinScreen
      structureNom={start.network.structure_nom}
      invite={start.network.inviteParam}
      message={collab.state.joinMessage}
      onJoined={(answer) => {
        resetClock();
        nav.home();
        void collab.client.adoptSignIn(answer);
      }}
    />
  );
  const entry = entryScreen(start, signedIn, join);
  const held = entry !== null && start.locked && !collaborator && heldFor.current !== null;
  if (!account || (entry && !held)) return entry;
  return (
    <>
      {entry}
      <div class="nv-shell-hold" key={shellKey} hidden={held}>
        <MainShell
          start={start}
          nav={nav}
          display={display}
          account={account}
          perms={perms}
          training={training}
          setTraining={setTraining}
          sidebarCollapsed={sidebarCollapsed}
          setSidebarCollapsed={setSidebarCollapsed}
          titleRef={titleRef}
          lock={() => lock()}
          ownerCollab={ownerCollab}
          collab={collaborator ? collab : undefined}
        />
      </div>
    </>
  );
}

/** The screens before the main shell (start-up failure, joining, first set-up, sign-in); null once signed in. */
function entryScreen(start: Startup, signedIn: (a: Account, list?: Account[]) => void, join: JSX.Element): JSX.Element | null {
  const { collaborator, account } = start;
  if (!collaborator && start.accountsUnreadable) {
    return (
      <EntryFrame>
        <AccountsUnreadable message={start.accountsUnreadable} onRetry={start.startPrincipal} />
      </EntryFrame>
    );
  }

  if (collaborator && !account) return <EntryFrame testId="ecran-rejoindre">{join}</EntryFrame>;

  if (!account) {
    return (
      <EntryFrame>
        <SetupWizard
          onDone={(owner: Account, s: Structure) => {
            start.setStructure(s);
            signedIn(owner, [owner]);
            void start.recount();
          }}
        />
      </EntryFrame>
    );
  }

  if (start.locked) {
    return (
      <EntryFrame>
        <SignIn accounts={start.accounts} reason={start.lockReason} onSuccess={(a: Account, list: Account[]) => signedIn(a, list)} />
      </EntryFrame>
    );
  }

  return null;
}

interface MainShellProps {
  start: Startup;
  nav: Navigation;
  display: DisplayPrefs;
  account: Account;
  perms: Permissions;
  training: boolean;
  setTraining: (on: boolean) => void;
  sidebarCollapsed: boolean;
  setSidebarCollapsed: (update: (collapsed: boolean) => boolean) => void;
  titleRef: (el: HTMLHeadingElement | null) => void;
  lock: () => void;
  ownerCollab: OwnerCollab;
  collab?: Collaborator;
}

/** The signed-in shell: bars, menus, the current screen and the navigation guard. */
function MainShell(props: MainShellProps) {
  const { start, nav, display, account, perms, training, setTraining, sidebarCollapsed, setSidebarCollapsed } = props;
  const { collaborator } = start;
  const identifiant = account.identifiant ?? '';
  const { screen } = nav;
  const chromeState: ChromeState = {
    screen,
    moduleId: nav.moduleId,
    theme: display.theme,
    collaborator,
    identifiant,
    rights: {
      parametres: screenAllowed('parametres', perms, collaborator),
      equipe: screenAllowed('equipe', perms, collaborator),
      journal: screenAllowed('journal', perms, collaborator),
    },
  };
  const actions: ChromeActions = { openModule: nav.openModule, goTo: nav.goTo, goBack, toggleTheme: display.toggleTheme, lock: props.lock };
  const bottomVisible = SCREENS[screen].afficherBarreInferieure && !(screen === 'module' && nav.moduleView !== 'liste');
  const screenContext: ScreenContext = {
    account,
    identifiant,
    perms,
    collaborator,
    structure: start.structure,
    setStructure: start.setStructure,
    setAccounts: start.setAccounts,
    counts: props.collab ? props.collab.counts : start.counts,
    recount: start.recount,
    arrival: nav.arrival,
    phone: display.phone,
    formPrefs: display.formPrefs,
    changeFormPrefs: display.changeFormPrefs,
    resetFormPrefs: display.resetFormPrefs,
    module: moduleById(nav.moduleId) ?? MODULES[0],
    training,
    startTraining: (id) => {
      nav.setModuleId(id);
      setTraining(true);
    },
    setDirty: nav.setDirty,
    setModuleView: nav.setModuleView,
    openModule: nav.openModule,
    openRecord: nav.openRecord,
    openRequest: nav.openRequest,
    registerAbandon: nav.registerAbandon,
    goTo: nav.goTo,
    ownerCollab: collaborator ? undefined : props.ownerCollab,
    collab: props.collab,
  };

  return (
    <div class="nv-app">
      {props.collab && (
        <ConnectionBanner
          online={props.collab.state.online}
          nomComplet={account.nom_complet}
          role={String(account.role)}
          queued={props.collab.state.queued}
          onSync={() => void props.collab?.client.tick()}
          onSignOut={props.lock}
          refused={props.collab.state.refused}
          onDismissRefused={(op) => props.collab?.client.dismissRefused(op)}
          loading={props.collab.state.loading}
        />
      )}
      {training && <TrainingBanner onLeave={() => setTraining(false)} />}
      <Header
        state={chromeState}
        actions={actions}
        sidebarCollapsed={sidebarCollapsed}
        modulesOpen={nav.modulesOpen}
        titleRef={props.titleRef}
        onToggleSidebar={() => setSidebarCollapsed((v) => !v)}
        onToggleModules={nav.toggleModules}
      />
      <ContextBar screen={screen} actions={actions} />
      <div class="nv-body">
        <Sidebar state={chromeState} actions={actions} collapsed={sidebarCollapsed} />
        <main class="nv-main" data-ecran={screen} data-pile-retour={nav.stack.length}>
          {SCREEN_VIEWS[screen](screenContext)}
        </main>
      </div>
      <BottomBar state={chromeState} actions={actions} visible={bottomVisible} plusOpen={nav.plusOpen} onTogglePlus={nav.togglePlus} />
      {nav.modulesOpen && <ModulesDrawer state={chromeState} actions={actions} onClose={nav.closeDrawers} />}
      {nav.plusOpen && <PlusDrawer state={chromeState} actions={actions} onClose={nav.closeDrawers} />}
      {!collaborator && <PendingConflicts identifiant={identifiant} onRecount={() => void start.recount()} />}
      {props.collab && (
        <PendingConflicts
          identifiant={identifiant}
          onRecount={() => undefined}
          resolve={(conflict, choice) => props.collab?.client.resolveConflict(choice, conflict) ?? Promise.resolve('')}
        />
      )}
      {nav.pending && (
        <GuardDialog onContinue={nav.stayInForm} onAbandon={nav.leaveForm} />
      )}
    </div>
  );
}
