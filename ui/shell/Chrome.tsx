// The bars and menus around the main area. They only display and report choices; the shell
// decides what a choice does (guard, permissions, back stack).
import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { MODULES } from '../domain/catalogue';
import { useBackHandler } from '../platform/backHandlers';
import type { ModuleDefinition } from '../domain/types';
import { Icon } from '../kit/Icon';
import { PRODUCT_NAME } from '../domain/product';
import { SCREENS, type ScreenId } from './navigation';
import { SCREEN_TABLE, type MenuGroup, type ScreenEntry } from './screenTable';

/** What the menus may offer of the guarded screens, already resolved from the role and the device. */
export type MenuRights = Readonly<Record<'parametres' | 'equipe' | 'journal', boolean>>;

export interface ChromeState {
  screen: ScreenId;
  moduleId: string;
  theme: 'clair' | 'sombre';
  collaborator: boolean;
  identifiant: string;
  rights: MenuRights;
}

export interface ChromeActions {
  openModule(id: string): void;
  goTo(screen: ScreenId, reset?: boolean): void;
  goBack(): void;
  toggleTheme(): void;
  lock(): void;
}

/** The phone's bottom bar holds the first modules; the "Plus" drawer the others. */
const ON_BOTTOM_BAR = 3;

function shortName(m: ModuleDefinition): string {
  return m.nomCourt || m.nom;
}

function isActive(s: ChromeState, screen: ScreenId, moduleId?: string): boolean {
  return s.screen === screen && (screen !== 'module' || s.moduleId === moduleId);
}

/** The screens of the table this account may reach here, in the table's order. */
function offered(s: ChromeState, group?: MenuGroup): ScreenEntry[] {
  return SCREEN_TABLE.filter((e) => (!group || e.group === group) && (!e.right || s.rights[e.id as keyof MenuRights] === true));
}

/** Choosing a screen of the menus: the dashboard starts a fresh history. */
function choose(a: ChromeActions, id: ScreenId): void {
  if (id === 'accueil') a.goTo('accueil', true);
  else a.goTo(id);
}

export function EntryHeader() {
  return (
    <header class="nv-entry-header">
      <img src="./favicon.svg" alt={`Logo HDR ${PRODUCT_NAME}`} />
      <strong>{PRODUCT_NAME}</strong>
    </header>
  );
}

export function Header(props: {
  state: ChromeState;
  actions: ChromeActions;
  sidebarCollapsed: boolean;
  onToggleSidebar(): void;
  onToggleModules(): void;
  modulesOpen?: boolean;
  titleRef?: (el: HTMLHeadingElement | null) => void;
}) {
  const { state, actions } = props;
  const lockLabel = state.collaborator ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session';
  const lockTitle = state.collaborator ? `Déconnexion (${state.identifiant})` : `Verrouiller (${state.identifiant})`;
  return (
    <header class="nv-header" data-testid="entete-application">
      {state.screen !== 'accueil' && (
        <button type="button" class="nv-btn nv-icon nv-tablet-only nv-below-desktop" onClick={actions.goBack}>
          <Icon name="chevron-gauche" />
          Retour
        </button>
      )}
      <button
        type="button"
        class="nv-btn nv-icon nv-below-desktop"
        aria-label="Modules — Menu principal"
        aria-haspopup="dialog"
        aria-expanded={props.modulesOpen === true}
        data-testid="btn-menu-modules"
        data-ouvre="tiroir-modules"
        onClick={props.onToggleModules}
      >
        <Icon name="menu" />
        <span class="nv-not-phone">Modules</span>
      </button>
      <button type="button" class="nv-btn nv-icon nv-desktop-only" onClick={props.onToggleSidebar}>
        <Icon name="menu" />
        {props.sidebarCollapsed ? 'Afficher menu' : 'Masquer menu'}
      </button>
      <div class="nv-header-title">
        <img class="nv-logo" src="./favicon.svg" alt={`Logo HDR ${PRODUCT_NAME}`} />
        <h1 ref={props.titleRef}>{PRODUCT_NAME}</h1>
      </div>
      <div class="nv-header-actions">
        <button type="button" class="nv-btn nv-icon nv-not-phone" aria-label="Changer de thème" onClick={actions.toggleTheme}>
          <Icon name={state.theme === 'sombre' ? 'mode-clair' : 'mode-sombre'} />
        </button>
        {state.rights.parametres && (
          <button type="button" class="nv-btn nv-icon nv-not-phone" aria-label="Paramètres" onClick={() => actions.goTo('parametres')}>
            <Icon name="parametres" />
          </button>
        )}
        <button type="button" class="nv-btn nv-icon" aria-label={lockLabel} title={lockTitle} onClick={actions.lock}>
          <Icon name="cadenas" />
        </button>
      </div>
    </header>
  );
}

function SideItem(props: { active: boolean; icon: string; full: string; short?: string; onClick(): void }) {
  return (
    <button
      type="button"
      class={props.active ? 'nv-side-item nv-active' : 'nv-side-item'}
      title={props.full}
      aria-current={props.active ? 'page' : undefined}
      onClick={props.onClick}
    >
      <Icon name={props.icon} />
      <span class="nv-full">{props.full}</span>
      <span class="nv-short">{props.short ?? props.full}</span>
    </button>
  );
}

export function Sidebar(props: { state: ChromeState; actions: ChromeActions; collapsed: boolean }) {
  const { state: s, actions: a } = props;
  return (
    <nav class={props.collapsed ? 'nv-sidebar nv-collapsed' : 'nv-sidebar'} aria-label="Navigation latérale" data-testid="barre-laterale">
      {sideItems(s, a, (e) => e.id === 'accueil')}
      {MODULES.map((m) => (
        <SideItem
          key={m.id}
          active={isActive(s, 'module', m.id)}
          icon={m.icone}
          full={m.nom}
          short={shortName(m)}
          onClick={() => a.openModule(m.id)}
        />
      ))}
      {sideItems(s, a, (e) => e.id !== 'accueil')}
    </nav>
  );
}

function sideItems(s: ChromeState, a: ChromeActions, which: (e: ScreenEntry) => boolean) {
  return offered(s)
    .filter(which)
    .map((e) =>
      e.sidebar ? (
        <SideItem key={e.id} active={isActive(s, e.id)} icon={e.icon} full={e.sidebar.full} short={e.sidebar.short} onClick={() => choose(a, e.id)} />
      ) : null,
    );
}

function moduleItems(s: ChromeState, a: ChromeActions, modules: readonly ModuleDefinition[]) {
  return modules.map((m) => (
    <DrawerItem key={m.id} active={isActive(s, 'module', m.id)} icon={m.icone} label={m.nom} onClick={() => a.openModule(m.id)} />
  ));
}

function drawerItems(s: ChromeState, a: ChromeActions, entries: readonly ScreenEntry[], label: (e: ScreenEntry) => string) {
  return entries.map((e) => <DrawerItem key={e.id} active={isActive(s, e.id)} icon={e.icon} label={label(e)} onClick={() => choose(a, e.id)} />);
}

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * A menu drawer is a modal dialog: it takes the focus when it opens, keeps Tab inside, closes on
 * Escape and gives the focus back to whatever opened it (the menu button).
 */
function Drawer(props: { kind: 'left' | 'sheet'; label: string; testId: string; onClose(): void; children: ComponentChildren }) {
  const ref = useRef<HTMLDivElement>(null);
  const testId = props.testId;
  const onClose = useRef(props.onClose);
  onClose.current = props.onClose;
  useBackHandler(() => (onClose.current(), true));
  useEffect(() => {
    // Nothing focused (the page itself) when the shell was drawn again while the drawer was open.
    const active = document.activeElement;
    const opener = active instanceof HTMLElement && active !== document.body ? active : null;
    const box = ref.current;
    box?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (!box) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        onClose.current();
        return;
      }
      if (e.key !== 'Tab') return;
      const items = Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE));
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      const inside = box.contains(document.activeElement);
      if (e.shiftKey && (!inside || document.activeElement === first)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (!inside || document.activeElement === last)) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      // Only when the focus would otherwise be lost: a dialog opened meanwhile keeps its own.
      const now = document.activeElement;
      const lost = !now || now === document.body || (box !== null && box.contains(now));
      // The opener itself, or the button that opens this drawer now if the bar was drawn again.
      const target = opener?.isConnected ? opener : document.querySelector<HTMLElement>(`[data-ouvre="${testId}"]`);
      if (lost) target?.focus();
    };
  }, []);
  return (
    <>
      <div class="nv-backdrop" onClick={props.onClose} />
      <div ref={ref} class={`nv-drawer nv-${props.kind}`} role="dialog" aria-modal="true" aria-label={props.label} data-testid={props.testId}>
        <nav aria-label={props.label}>{props.children}</nav>
      </div>
    </>
  );
}

function DrawerItem(props: { active?: boolean; icon: string; label: string; onClick(): void }) {
  return (
    <button type="button" class={props.active ? 'nv-drawer-item nv-active' : 'nv-drawer-item'} onClick={props.onClick}>
      <Icon name={props.icon} />
      {props.label}
    </button>
  );
}

export function ModulesDrawer(props: { state: ChromeState; actions: ChromeActions; onClose(): void }) {
  const { state: s, actions: a } = props;
  return (
    <Drawer kind="left" label="Menu principal" testId="tiroir-modules" onClose={props.onClose}>
      <h2>Navigation</h2>
      {drawerItems(s, a, offered(s, 'navigation'), (e) => e.drawer)}
      <h2>Modules métier</h2>
      {moduleItems(s, a, MODULES)}
      <h2>Administration & Outils</h2>
      {drawerItems(s, a, offered(s, 'outils'), (e) => e.drawer)}
      <h2>Session & Affichage</h2>
      <ThemeAndLock state={s} actions={a} onClose={props.onClose} lockLabel={s.collaborator ? 'Déconnexion Wi-Fi' : 'Verrouiller la session'} />
    </Drawer>
  );
}

function ThemeAndLock(props: { state: ChromeState; actions: ChromeActions; onClose(): void; lockLabel: string }) {
  const dark = props.state.theme === 'sombre';
  return (
    <>
      <DrawerItem
        icon={dark ? 'mode-clair' : 'mode-sombre'}
        label={dark ? 'Mode clair' : 'Mode sombre'}
        onClick={() => {
          props.actions.toggleTheme();
          props.onClose();
        }}
      />
      <DrawerItem icon="cadenas" label={props.lockLabel} onClick={props.actions.lock} />
    </>
  );
}

export function PlusDrawer(props: { state: ChromeState; actions: ChromeActions; onClose(): void }) {
  const { state: s, actions: a } = props;
  return (
    <Drawer kind="sheet" label="Plus" testId="tiroir-plus" onClose={props.onClose}>
      <h2>Autres modules</h2>
      {moduleItems(s, a, MODULES.slice(ON_BOTTOM_BAR))}
      <h2>Administration & Outils</h2>
      {drawerItems(s, a, offered(s), (e) => e.plus ?? e.drawer)}
      <h2>Affichage & Session</h2>
      <ThemeAndLock state={s} actions={a} onClose={props.onClose} lockLabel={s.collaborator ? 'Déconnexion Wi-Fi' : 'Verrouiller'} />
    </Drawer>
  );
}

export function ContextBar(props: { screen: ScreenId; actions: ChromeActions }) {
  const d = SCREENS[props.screen];
  return (
    <div class={d.afficherBarreContextuelle ? 'nv-context nv-wanted' : 'nv-context'} data-testid="barre-contextuelle">
      <button type="button" class="nv-btn" onClick={props.actions.goBack}>
        <Icon name="chevron-gauche" />
        Retour
      </button>
      <div class="nv-context-title">{d.titreDefaut}</div>
      {d.afficherBoutonAccueil ? (
        <button type="button" class="nv-btn" onClick={() => props.actions.goTo('accueil', true)}>
          <Icon name="accueil" />
          Accueil
        </button>
      ) : (
        <span class="nv-context-spacer" />
      )}
    </div>
  );
}

export function BottomBar(props: { state: ChromeState; actions: ChromeActions; visible: boolean; plusOpen: boolean; onTogglePlus(): void }) {
  const { state: s, actions: a } = props;
  return (
    <nav class={props.visible ? 'nv-bottom orvela-bottom-bar nv-wanted' : 'nv-bottom orvela-bottom-bar'} aria-label="Barre inférieure" data-testid="barre-inferieure">
      {MODULES.slice(0, ON_BOTTOM_BAR).map((m) => (
        <button key={m.id} type="button" class={isActive(s, 'module', m.id) ? 'nv-active' : ''} onClick={() => a.openModule(m.id)}>
          <Icon name={m.icone} />
          <span>{shortName(m)}</span>
        </button>
      ))}
      <button
        type="button"
        class={props.plusOpen ? 'nv-active' : ''}
        aria-haspopup="dialog"
        aria-expanded={props.plusOpen}
        data-ouvre="tiroir-plus"
        onClick={props.onTogglePlus}
      >
        <Icon name="bouton-plus" />
        <span>Plus</span>
      </button>
    </nav>
  );
}
