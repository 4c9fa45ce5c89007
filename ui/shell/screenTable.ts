// Every screen of the menus, declared once: its label in each menu, its icon, the permission it
// needs and where it is offered. The sidebar, the phone's "Modules" and "Plus" drawers, the
// dashboard's links and the navigation's guard are all read from here. The five modules come from
// the catalogue, in its order.
import type { Permissions } from '../access/roles';
import type { ScreenId } from './navigation';

/** A permission a screen needs; a collaborator device never shows such a screen. */
export type ScreenRight = 'canManageTeam' | 'canViewAudit' | 'canManageSettings';

/** Where a menu places a screen: with the day's work ("navigation") or with the tools. */
export type MenuGroup = 'navigation' | 'outils';

export interface ScreenEntry {
  id: Exclude<ScreenId, 'module'>;
  icon: string;
  /** Label in the sidebar (full, and shortened when the sidebar is narrow). */
  sidebar?: { full: string; short?: string };
  /** Label in the "Modules" drawer. */
  drawer: string;
  /** Label in the "Plus" drawer; the drawer's when absent. */
  plus?: string;
  group: MenuGroup;
  right?: ScreenRight;
}

export const SCREEN_TABLE: readonly ScreenEntry[] = [
  { id: 'accueil', icon: 'accueil', sidebar: { full: 'Accueil' }, drawer: 'Tableau de bord', group: 'navigation' },
  { id: 'planning', icon: 'calendrier', sidebar: { full: 'Planning des chambres', short: 'Planning' }, drawer: 'Planning des chambres', group: 'navigation' },
  { id: 'cloture', icon: 'banque', sidebar: { full: 'Clôture de caisse', short: 'Clôture' }, drawer: 'Clôture de caisse', group: 'navigation' },
  { id: 'chiffres', icon: 'journal', sidebar: { full: 'Chiffres de la période', short: 'Chiffres' }, drawer: 'Chiffres de la période', group: 'navigation' },
  { id: 'parametres', icon: 'parametres', drawer: 'Paramètres', group: 'outils', right: 'canManageSettings' },
  { id: 'equipe', icon: 'equipe', sidebar: { full: 'Équipe' }, drawer: 'Équipe & Wi-Fi', group: 'outils', right: 'canManageTeam' },
  { id: 'journal', icon: 'journal', sidebar: { full: 'Audit' }, drawer: 'Journal SHA-256', plus: 'Audit SHA-256', group: 'outils', right: 'canViewAudit' },
  { id: 'formation', icon: 'formation', sidebar: { full: 'Formation' }, drawer: 'Formation', group: 'outils' },
  { id: 'aide', icon: 'aide', sidebar: { full: 'Aide' }, drawer: 'Aide interactive', plus: 'Aide', group: 'outils' },
  { id: 'apropos', icon: 'info', sidebar: { full: 'À propos' }, drawer: 'À propos', group: 'outils' },
];

/** The permission each guarded screen needs. */
export const GUARDED_SCREENS: Readonly<Partial<Record<ScreenId, ScreenRight>>> = Object.freeze(
  Object.fromEntries(SCREEN_TABLE.filter((s) => s.right).map((s) => [s.id, s.right])),
);

/** Whether this role, on this device, may reach the screen. */
export function screenAllowed(ecran: ScreenId, perms: Pick<Permissions, ScreenRight>, collaborator: boolean): boolean {
  const right = GUARDED_SCREENS[ecran];
  if (!right) return true;
  return !collaborator && perms[right];
}
