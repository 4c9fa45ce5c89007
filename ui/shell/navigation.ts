// Screens, the back stack and the view memory of module lists; the shell holds the state. The one
// window binding here (the browser's Back) takes its window as an argument.

export type ScreenId = 'accueil' | 'module' | 'parametres' | 'equipe' | 'journal' | 'formation' | 'aide' | 'apropos' | 'planning' | 'cloture' | 'chiffres';

export interface StackEntry {
  ecran: ScreenId;
  moduleId?: string;
}

export interface ScreenDescriptor {
  readonly ecran: ScreenId;
  readonly role: 'racine' | 'module_principal' | 'secondaire';
  readonly titreDefaut: string;
  readonly estSecondaire: boolean;
  readonly pointsEntree: readonly string[];
  readonly destinationsSortie: readonly string[];
  readonly comportementRetour: string;
  readonly comportementFermer: string;
  readonly protectionSaisie: boolean;
  readonly barresRequises: readonly string[];
  readonly afficherBarreContextuelle: boolean;
  readonly afficherBarreInferieure: boolean;
  readonly afficherBoutonAccueil: boolean;
}

export const STACK_CAPACITY = 40;

const SECONDARY_BARS = ['superieure', 'contextuelle'] as const;
const PRIMARY_BARS = ['superieure', 'inferieure'] as const;

function secondary(
  ecran: ScreenId,
  titreDefaut: string,
  pointsEntree: string[],
  destinationsSortie: string[],
  comportementRetour: string,
): ScreenDescriptor {
  return {
    ecran,
    role: 'secondaire',
    titreDefaut,
    estSecondaire: true,
    pointsEntree,
    destinationsSortie,
    comportementRetour,
    comportementFermer: "Revient à l'écran précédent",
    protectionSaisie: false,
    barresRequises: SECONDARY_BARS,
    afficherBarreContextuelle: true,
    afficherBarreInferieure: false,
    afficherBoutonAccueil: true,
  };
}

const MENUS = ['menu_modules', 'menu_plus'];
const OUT = ['precedent', 'accueil'];

export const SCREENS: Readonly<Record<ScreenId, ScreenDescriptor>> = Object.freeze({
  accueil: {
    ecran: 'accueil',
    role: 'racine',
    titreDefaut: 'Tableau de bord',
    estSecondaire: false,
    pointsEntree: ['demarrage', 'menu_modules', 'menu_plus', 'bouton_accueil'],
    destinationsSortie: ['module', 'parametres', 'equipe', 'journal', 'formation', 'aide', 'apropos'],
    comportementRetour: 'Aucun bouton Retour fictif à la racine',
    comportementFermer: 'N/A (racine)',
    protectionSaisie: false,
    barresRequises: PRIMARY_BARS,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
  },
  module: {
    ecran: 'module',
    role: 'module_principal',
    titreDefaut: 'Module métier',
    estSecondaire: false,
    pointsEntree: ['barre_inferieure', 'menu_modules', 'menu_plus', 'accueil'],
    destinationsSortie: ['formulaire', 'fiche', 'apercu_pdf', 'accueil', 'precedent'],
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue active sans perte silencieuse',
    protectionSaisie: true,
    barresRequises: PRIMARY_BARS,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
  },
  parametres: secondary(
    'parametres',
    'Paramètres',
    [...MENUS, 'barre_superieure'],
    OUT,
    "Dépile l'historique réel sans perte de contexte",
  ),
  equipe: secondary('equipe', 'Équipe & Wi-Fi local', MENUS, OUT, "Dépile l'historique réel"),
  journal: secondary('journal', "Journal d'audit SHA-256", MENUS, OUT, "Dépile l'historique réel"),
  formation: secondary(
    'formation',
    'Formation hors ligne',
    [...MENUS, 'module'],
    [...OUT, 'apercu_pdf'],
    "Dépile l'historique réel",
  ),
  aide: secondary('aide', 'Aide interactive', [...MENUS, 'accueil'], OUT, "Dépile l'historique réel"),
  apropos: secondary('apropos', 'À propos', MENUS, OUT, "Dépile l'historique réel"),
  // The front desk's room board: reached from the dashboard and the menus, opens records in their module.
  planning: secondary('planning', 'Planning des chambres', [...MENUS, 'accueil'], ['module', ...OUT], "Dépile l'historique réel"),
  cloture: secondary('cloture', 'Clôture de caisse', [...MENUS, 'accueil'], OUT, "Dépile l'historique réel"),
  chiffres: secondary('chiffres', 'Chiffres de la période', [...MENUS, 'accueil'], OUT, "Dépile l'historique réel"),
});

export function sameLocation(a: StackEntry, b: StackEntry): boolean {
  return a.ecran === b.ecran && (a.moduleId ?? '') === (b.moduleId ?? '');
}

/** Where the user is: the module id counts only on the module screen. */
export function locationOf(ecran: ScreenId, moduleId: string): StackEntry {
  return ecran === 'module' ? { ecran, moduleId } : { ecran };
}

/**
 * Remembers `from` when the user actually moves. Comparing with the destination rather than the
 * top of the stack keeps "choose the screen already shown" from growing the history.
 */
export function push(stack: readonly StackEntry[], from: StackEntry, to: StackEntry): StackEntry[] {
  if (sameLocation(from, to)) return stack as StackEntry[];
  const next = [...stack, { ...from }];
  return next.length > STACK_CAPACITY ? next.slice(next.length - STACK_CAPACITY) : next;
}

export interface PopResult {
  previous: StackEntry | null;
  stack: StackEntry[];
}

export function pop(stack: readonly StackEntry[], current: StackEntry): PopResult {
  if (stack.length > 0) return { previous: stack[stack.length - 1], stack: stack.slice(0, -1) };
  return { previous: current.ecran === 'accueil' ? null : { ecran: 'accueil' }, stack: [] };
}

// The guard is read from the screen table, where each screen says the permission it needs.
export { GUARDED_SCREENS, screenAllowed } from './screenTable';

/** What the Back trap needs of a window. */
export interface HistoryHost {
  readonly history: { readonly state: unknown; pushState(data: unknown, unused: string): void };
  addEventListener(type: 'popstate', listener: () => void): void;
  removeEventListener(type: 'popstate', listener: () => void): void;
}

const BACK_SENTINEL = 'orvela-retour';

/**
 * Keeps one history entry of the application's own above the page's, so that the browser's Back
 * (a phone's back key, the browser's button) stays in the application: each Back pops that entry,
 * runs `onBack` (the shell's back step) and puts the entry back. A reload finds the entry already
 * there and adds none.
 */
export function trapBrowserBack(host: HistoryHost, onBack: () => void): () => void {
  const armed = () => {
    const s = host.history.state;
    return typeof s === 'object' && s !== null && (s as Record<string, unknown>)[BACK_SENTINEL] === true;
  };
  const arm = () => {
    if (!armed()) host.history.pushState({ [BACK_SENTINEL]: true }, '');
  };
  const onPop = () => {
    if (armed()) return;
    onBack();
    arm();
  };
  arm();
  host.addEventListener('popstate', onPop);
  return () => host.removeEventListener('popstate', onPop);
}
