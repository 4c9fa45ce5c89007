import { describe, expect, it } from 'vitest';
import type { VNode } from 'preact';
import { SCREEN_VIEWS, type ScreenContext } from './screenViews';
import { TodayPanel } from '../frontdesk/TodayPanel';
import { permissionsFor } from '../access/roles';

// A phone's home: the day's front desk waits for the end of the first load.
function homeOn(loading: { percent: number | null } | null) {
  const c = {
    account: { identifiant: 'marie', nom_complet: 'Marie', role: 'Réceptionniste' },
    identifiant: 'marie',
    perms: permissionsFor('Réceptionniste'),
    collaborator: true,
    structure: { devise: 'FCFA' },
    counts: {},
    collab: { state: { online: true, loading } },
  } as unknown as ScreenContext;
  return (SCREEN_VIEWS.accueil(c) as VNode<{ aujourdhui?: VNode }>).props.aujourdhui;
}

describe("the phone's home", () => {
  it("draws the day's front desk once the first load is over, not while it lands", () => {
    expect(homeOn({ percent: 42 })).toBeUndefined();
    expect(homeOn({ percent: null })).toBeUndefined();
    expect(homeOn(null)?.type).toBe(TodayPanel);
  });
});
