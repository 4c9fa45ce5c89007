import { describe, expect, test } from 'vitest';
import { permissionsFor, roleLabel } from './roles';

describe('permissions', () => {
  test.each([
    ['proprietaire', [true, true, true, true, true]],
    ['gestionnaire', [true, true, false, false, true]],
    ['operateur', [true, false, false, false, false]],
    ['lecteur', [false, false, false, false, false]],
    ['administrateur', [false, false, false, false, false]],
    ['PROPRIETAIRE', [false, false, false, false, false]],
    ['', [false, false, false, false, false]],
    [undefined, [false, false, false, false, false]],
    [null, [false, false, false, false, false]],
    ['constructor', [false, false, false, false, false]],
    ['__proto__', [false, false, false, false, false]],
  ])('role %j', (role, flags) => {
    const p = permissionsFor(role);
    expect([p.canWrite, p.canDelete, p.canManageTeam, p.canManageSettings, p.canViewAudit]).toEqual(flags);
  });

  test('a returned set cannot alter the next one', () => {
    const p = permissionsFor('inconnu');
    p.canWrite = true;
    expect(permissionsFor('inconnu').canWrite).toBe(false);
  });
});

test.each([
  ['proprietaire', 'Propriétaire'],
  ['gestionnaire', 'Gestionnaire'],
  ['operateur', 'Opérateur'],
  ['lecteur', 'Lecteur'],
  ['superviseur', 'Lecteur'],
  [undefined, 'Lecteur'],
])('role label of %j is %s', (role, label) => {
  expect(roleLabel(role)).toBe(label);
});
