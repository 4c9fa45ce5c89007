import { describe, expect, test } from 'vitest';
import type { ModuleRecord } from '../../domain/types';
import { guestIndex, guestKey, guestSheet, guestValues, phoneKey, searchGuests } from './guests';

const s = (id: string, v: Record<string, unknown>): ModuleRecord => ({ id, est_formation: false, ...v }) as unknown as ModuleRecord;

// Mme Ndinga came twice (same ID, the phone written two ways), M. Okemba once, flagged; a training stay.
const stays = [
  s('a', { client_nom: 'Mme Éloïse Ndinga', piece_identite: 'CNI-CG-1234', telephone: '+242 06 123 45 67', date_arrivee: '02/03/2026', numero_chambre: 'CH-101', montant_total: 36000, observations: 'Aime le calme' }),
  s('b', { client_nom: 'Mme Eloise Ndinga', piece_identite: 'cni-cg-1234', telephone: '061234567', date_arrivee: '10/11/2026', numero_chambre: 'CH-205', montant_total: 70000 }),
  s('c', { client_nom: 'M. Okemba', piece_identite: 'PASS-77', telephone: '+242 05 999 00 11', date_arrivee: '01/06/2026', numero_chambre: 'CH-102', montant_total: 5000, observations: 'Client à signaler : a laissé une ardoise' }),
  s('t', { client_nom: 'Mme Ndinga', piece_identite: 'CNI-CG-1234', date_arrivee: '12/11/2026', est_formation: true }),
];
const caisse = [
  { id: 'x', type_mouvement: 'Extra bar / petit-déj', montant_mvt: 4000, sejour_lie: 'b' },
  { id: 'y', type_mouvement: 'Entrée', montant_mvt: 9000, sejour_lie: 'b' },
] as unknown as ModuleRecord[];

test.each([
  ['+242 06 123 45 67', '061234567'],
  ['06 123 45 67', '061234567'],
  ['', ''],
])('phoneKey(%s) = %s', (raw, key) => expect(phoneKey(raw)).toBe(key));

describe('searching the register', () => {
  const index = guestIndex(stays);
  test.each<[string, string[][]]>([
    ['eloise', [['b', 'a']]],
    ['ndinga', [['b', 'a']]],
    ['06 12', [['b', 'a']]],
    ['+242 06 123 45 67', [['b', 'a']]],
    ['1234', [['b', 'a']]],
    ['cni-cg', [['b', 'a']]],
    ['okem', [['c']]],
    ['mme', [['b', 'a']]],
    ['m', []],
    ['1', []],
    ['0599', [['c']]],
    ['dupont', []],
  ])('%s', (q, ids) => {
    expect(searchGuests(index, q).map((g) => g.sejours.map((x) => x.id))).toEqual(ids);
  });

  test('a flagged guest is marked; choosing a stay fills name, ID and phone', () => {
    const [okemba] = searchGuests(index, 'okemba');
    expect(okemba.signale).toBe(true);
    expect(guestValues(okemba.sejours[0], 'sejours_passages')).toEqual({ client_nom: 'M. Okemba', piece_identite: 'PASS-77', telephone: '+242 05 999 00 11' });
    expect(guestValues(okemba.sejours[0], 'reservations_hotel')).toEqual({ client_nom: 'M. Okemba', telephone: '+242 05 999 00 11' });
  });

  test('the guest sheet: every stay, total spent with linked extras, last room, notes', () => {
    const sheet = guestSheet(index, guestKey(stays[0]), caisse)!;
    expect(sheet.sejours.map((x) => x.id)).toEqual(['b', 'a']);
    expect([sheet.totalDepense, sheet.derniereChambre, sheet.notes, sheet.signale]).toEqual([110000, 'CH-205', ['Aime le calme'], false]);
  });

  test('training stays make the training register only', () => {
    expect(searchGuests(guestIndex(stays, true), 'ndinga').map((g) => g.sejours.map((x) => x.id))).toEqual([['t']]);
  });
});
