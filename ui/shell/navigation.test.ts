import { describe, expect, test } from 'vitest';
import { SCREENS, STACK_CAPACITY, locationOf, pop, push, screenAllowed, trapBrowserBack, type StackEntry } from './navigation';

const accueil: StackEntry = { ecran: 'accueil' };

describe('back stack', () => {
  test.each([
    ['same screen', { ecran: 'parametres' }, { ecran: 'parametres' }, 0],
    ['same module', { ecran: 'module', moduleId: 'module2' }, { ecran: 'module', moduleId: 'module2' }, 0],
    ['absent module id equals empty', { ecran: 'aide' }, { ecran: 'aide', moduleId: '' }, 0],
    ['other module', { ecran: 'module', moduleId: 'module1' }, { ecran: 'module', moduleId: 'module2' }, 1],
    ['other screen', accueil, { ecran: 'journal' }, 1],
  ] as [string, StackEntry, StackEntry, number][])('push %s', (_n, from, to, grows) => {
    const stack: StackEntry[] = [{ ecran: 'apropos' }];
    const next = push(stack, from, to);
    expect(next.length).toBe(1 + grows);
    if (grows) expect(next[1]).toEqual(from);
    expect(stack.length).toBe(1);
  });

  test('41 navigations keep the 40 most recent origins', () => {
    let stack: StackEntry[] = [];
    let here: StackEntry = accueil;
    for (let i = 1; i <= 41; i++) {
      const to = locationOf('module', `m${i}`);
      stack = push(stack, here, to);
      here = to;
    }
    expect(stack.length).toBe(STACK_CAPACITY);
    expect(stack[0]).toEqual({ ecran: 'module', moduleId: 'm1' });
    expect(stack[39]).toEqual({ ecran: 'module', moduleId: 'm40' });
  });

  test('pop takes the last entry', () => {
    const r = pop([accueil, { ecran: 'module', moduleId: 'module3' }], { ecran: 'aide' });
    expect(r.previous).toEqual({ ecran: 'module', moduleId: 'module3' });
    expect(r.stack).toEqual([accueil]);
  });

  test.each([
    ['accueil', null],
    ['journal', accueil],
    ['module', accueil],
  ] as const)('pop with an empty stack on %s', (ecran, previous) => {
    expect(pop([], { ecran })).toEqual({ previous, stack: [] });
  });

  test('locationOf keeps the module only on the module screen', () => {
    expect(locationOf('accueil', 'module2')).toEqual({ ecran: 'accueil' });
    expect(locationOf('module', 'module2')).toEqual({ ecran: 'module', moduleId: 'module2' });
  });
});

describe('screen map', () => {
  test('only the secondary screens ask for the context bar', () => {
    const withBar = Object.values(SCREENS).filter((s) => s.afficherBarreContextuelle).map((s) => s.ecran);
    expect(withBar.sort()).toEqual(['aide', 'apropos', 'equipe', 'formation', 'journal', 'parametres', 'planning', 'cloture', 'chiffres'].sort());
    expect(SCREENS.accueil.afficherBoutonAccueil).toBe(false);
    expect(SCREENS.module.afficherBarreInferieure).toBe(true);
    expect(SCREENS.journal.titreDefaut).toBe("Journal d'audit SHA-256");
  });

  const none = { canManageTeam: false, canViewAudit: false, canManageSettings: false };
  const all = { canManageTeam: true, canViewAudit: true, canManageSettings: true };
  test.each([
    ['equipe', none, false, false],
    ['journal', { ...none, canViewAudit: true }, false, true],
    ['parametres', all, true, false],
    ['parametres', all, false, true],
    ['aide', none, true, true],
    ['module', none, false, true],
  ] as const)('screenAllowed(%s)', (ecran, perms, collab, allowed) => {
    expect(screenAllowed(ecran, perms, collab)).toBe(allowed);
  });
});

describe("the browser's Back", () => {
  // A window's session history: entries, the current one, and popstate on Back.
  function fakeWindow(initialState: unknown = null) {
    const entries: unknown[] = [initialState];
    let at = 0;
    const listeners = new Set<() => void>();
    return {
      get length() {
        return entries.length;
      },
      get at() {
        return at;
      },
      history: {
        get state() {
          return entries[at];
        },
        pushState(data: unknown) {
          entries.splice(at + 1, entries.length, data);
          at++;
        },
      },
      addEventListener: (_t: 'popstate', l: () => void) => void listeners.add(l),
      removeEventListener: (_t: 'popstate', l: () => void) => void listeners.delete(l),
      back() {
        if (at === 0) return 'left the application';
        at--;
        for (const l of listeners) l();
        return 'stayed';
      },
    };
  }

  test('each Back runs the back step and stays; a reload adds no entry; stopping lets Back leave', () => {
    const win = fakeWindow();
    let steps = 0;
    const stop = trapBrowserBack(win, () => steps++);
    expect(win.length).toBe(2);
    for (let i = 1; i <= 3; i++) {
      expect(win.back()).toBe('stayed');
      expect([steps, win.at, win.length]).toEqual([i, 1, 2]);
    }
    const reloaded = trapBrowserBack(win, () => steps++);
    expect(win.length).toBe(2);
    reloaded();
    stop();
    expect(win.back()).toBe('stayed');
    expect(win.back()).toBe('left the application');
    expect(steps).toBe(3);
  });
});
