import { describe, expect, test } from 'vitest';
import type { FieldDefinition, ModuleRecord } from '../domain/types';
import { INITIAL_VIEW_STATE, leaveNeedsGuard, leavingDropsDraft, viewReducer, type ViewAction, type ViewState } from './viewState';

const rec = (id: string, version?: unknown) => ({ id, version_enregistrement: version }) as unknown as ModuleRecord;
const A = rec('a', 3);
const B = rec('b');
const field = { cle: 'chambre' } as FieldDefinition;

const run = (actions: ViewAction[], from: ViewState = INITIAL_VIEW_STATE) => actions.reduce(viewReducer, from);
/** The fields a row checks, with the selection as a sorted list. */
function pick(s: ViewState) {
  return {
    view: s.view,
    editing: s.editing,
    sheet: s.sheet?.id ?? null,
    dirty: s.dirty,
    errors: s.errors,
    draftRestored: s.draftRestored,
    selected: [...s.selected].sort(),
    guardOpen: s.guardOpen,
    deletion: s.deletion?.ids ?? null,
    quick: s.quick?.cle ?? null,
    actionsFor: s.actionsFor?.id ?? null,
  };
}
const base = pick(INITIAL_VIEW_STATE);

describe('workspace view state', () => {
  test.each<[string, ViewAction[], Partial<ReturnType<typeof pick>>]>([
    ['a new form from its autosave', [{ type: 'openNew', restored: true }], { view: 'formulaire', draftRestored: true }],
    [
      'a new form closes the dialogs and forgets the last form',
      [{ type: 'rowActions', record: A }, { type: 'askDelete', deletion: { ids: ['a'], label: 'a' } }, { type: 'quick', field }, { type: 'guard', open: true }, { type: 'openNew', restored: false }],
      { view: 'formulaire' },
    ],
    ['editing takes the record version', [{ type: 'rowActions', record: A }, { type: 'openEdit', record: A }], { view: 'formulaire', editing: { id: 'a', version: 3 } }],
    ['a record without a version edits version 1', [{ type: 'openEdit', record: B }], { view: 'formulaire', editing: { id: 'b', version: 1 } }],
    ['the sheet from the row menu', [{ type: 'rowActions', record: A }, { type: 'openSheet', record: A }], { view: 'fiche', sheet: 'a' }],
    ['typing marks dirty and clears only that field’s error', [{ type: 'openNew', restored: false }, { type: 'invalid', errors: { chambre: 'x', nom: 'y' } }, { type: 'fieldChanged', key: 'chambre' }], { view: 'formulaire', dirty: true, errors: { nom: 'y' } }],
    ['an invalid save closes the guard', [{ type: 'openNew', restored: false }, { type: 'fieldChanged', key: 'n' }, { type: 'guard', open: true }, { type: 'invalid', errors: { n: 'z' } }], { view: 'formulaire', dirty: true, errors: { n: 'z' } }],
    ['clearing the draft: clean form, no restored notice', [{ type: 'openNew', restored: true }, { type: 'fieldChanged', key: 'n' }, { type: 'formCleared' }], { view: 'formulaire' }],
    ['back to the list keeps the sheet and the selection', [{ type: 'toggle', id: 'a' }, { type: 'openSheet', record: A }, { type: 'openEdit', record: A }, { type: 'fieldChanged', key: 'n' }, { type: 'guard', open: true }, { type: 'toList' }], { sheet: 'a', selected: ['a'] }],
    ['saving returns to the list with the saved record as sheet', [{ type: 'openNew', restored: true }, { type: 'fieldChanged', key: 'n' }, { type: 'saved', record: B }], { sheet: 'b' }],
    ['a quick creation that filled the field makes the form dirty', [{ type: 'openNew', restored: false }, { type: 'quick', field }, { type: 'quickDone', changed: true }], { view: 'formulaire', dirty: true }],
    ['a quick creation that filled nothing leaves it clean', [{ type: 'openNew', restored: false }, { type: 'quick', field }, { type: 'quickDone', changed: false }], { view: 'formulaire' }],
    ['toggling twice unselects; select replaces', [{ type: 'toggle', id: 'a' }, { type: 'toggle', id: 'b' }, { type: 'toggle', id: 'a' }, { type: 'select', ids: ['c', 'd'] }], { selected: ['c', 'd'] }],
    ['select nothing empties the selection', [{ type: 'select', ids: ['a'] }, { type: 'select', ids: [] }], {}],
    ['deleting the shown sheet returns to the list', [{ type: 'select', ids: ['a', 'b'] }, { type: 'openSheet', record: A }, { type: 'askDelete', deletion: { ids: ['a'], label: 'a' } }, { type: 'deleted', ids: ['a'] }], { selected: ['b'] }],
    ['deleting the sheet’s record from the list forgets it without moving', [{ type: 'openSheet', record: A }, { type: 'toList' }, { type: 'deleted', ids: ['a'] }], {}],
    ['deleting another record keeps the sheet open', [{ type: 'openSheet', record: A }, { type: 'askDelete', deletion: { ids: ['b'], label: 'b' } }, { type: 'deleted', ids: ['b'] }], { view: 'fiche', sheet: 'a' }],
  ])('%s', (_name, actions, expected) => {
    expect(pick(run(actions))).toEqual({ ...base, ...expected });
  });

  test('a reload replaces the sheet with its fresh copy, or keeps it when the record is gone', () => {
    const shown = run([{ type: 'openSheet', record: A }]);
    const fresh = rec('a', 4);
    expect(run([{ type: 'refreshed', records: [B, fresh] }], shown).sheet).toBe(fresh);
    expect(run([{ type: 'refreshed', records: [B] }], shown).sheet).toBe(A);
    expect(run([{ type: 'refreshed', records: [B] }])).toBe(INITIAL_VIEW_STATE);
  });

  test.each<[string, ViewAction[], boolean, boolean]>([
    // actions, leaving asks first, leaving drops the new record's autosave
    ['list', [], false, false],
    ['clean new form', [{ type: 'openNew', restored: false }], false, true],
    ['dirty new form', [{ type: 'openNew', restored: false }, { type: 'fieldChanged', key: 'n' }], true, true],
    ['dirty edit form', [{ type: 'openEdit', record: A }, { type: 'fieldChanged', key: 'n' }], true, false],
    ['sheet', [{ type: 'openSheet', record: A }], false, false],
  ])('leaving: %s', (_name, actions, guard, drop) => {
    const s = run(actions);
    expect(leaveNeedsGuard(s)).toBe(guard);
    expect(leavingDropsDraft(s)).toBe(drop);
  });
});
