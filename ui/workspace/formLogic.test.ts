import { describe, expect, test } from 'vitest';
import { moduleById } from '../domain/catalogue';
import type { ModuleRecord } from '../domain/types';
import { changeFormValue, editFormValues, newFormValues, quickCreateFields, recordToSave } from './formLogic';
import { recordSummary } from './summary';
import { computeWindow } from '../kit/useRowWindow';

const rooms = moduleById('module1')!;
const stays = moduleById('module2')!;
const resas = moduleById('module3')!;
const cash = moduleById('module5')!;

const roomRows = rooms.exemples.map((e, i) => ({ id: `r${i}`, ...e }) as unknown as ModuleRecord);
const refs = { chambres_hotel: roomRows };
const NOW = new Date(2026, 10, 29, 9, 30, 0, 1234);

describe('form values', () => {
  test('a new form takes the defaults, and a draft wherever it holds a value', () => {
    const fresh = newFormValues(rooms, null, NOW);
    expect(fresh.statut).toBe('Libre & prête');
    expect(fresh.date_maj).toBe('29/11/2026');
    expect(fresh.numero_chambre).toMatch(/^CHA-2026-\d{4}$/);
    const drafted = newFormValues(rooms, { numero_chambre: 'CH-999', categorie: '', equipements: 'Split' }, NOW);
    expect(drafted.numero_chambre).toBe('CH-999');
    expect(drafted.categorie).toBe('Standard ventilée');
    expect(drafted.equipements).toBe('Split');
  });

  test('choosing a room copies the rate of the formula, again when the formula changes, and totals follow', () => {
    let v = newFormValues(stays, null, NOW);
    expect(v.montant_total).toBe(0);
    v = changeFormValue(stays, v, 'quantite', 2, refs);
    v = changeFormValue(stays, v, 'numero_chambre', 'CH-205', refs);
    expect(v.prix_unitaire).toBe(35000);
    expect(v.montant_total).toBe(70000);
    v = changeFormValue(stays, v, 'formule', 'Passage 2h–3h', refs);
    expect(v.prix_unitaire).toBe(15000);
    v = changeFormValue(stays, v, 'numero_chambre', ' CH-102 ', refs);
    expect(v.prix_unitaire).toBe(5000);
    expect(v.montant_total).toBe(10000);
    v = changeFormValue(stays, v, 'prix_unitaire', 4000, refs);
    expect(v.prix_unitaire).toBe(4000);
    v = changeFormValue(stays, v, 'formule', 'Week-end', refs);
    expect(v.prix_unitaire).toBe(12000);
    expect(v.montant_total).toBe(24000);
  });

  test('a formula chosen before any room, or with an unknown room, leaves the rate alone', () => {
    let v = changeFormValue(stays, { prix_unitaire: 777 }, 'formule', 'Passage 2h–3h', refs);
    expect(v.prix_unitaire).toBe(777);
    v = changeFormValue(stays, { ...v, numero_chambre: 'CH-000' }, 'formule', 'Nuitée complète', refs);
    expect(v.prix_unitaire).toBe(777);
  });

  test('an unknown room leaves the rate alone', () => {
    const v = changeFormValue(stays, { prix_unitaire: 777 }, 'numero_chambre', 'CH-000', refs);
    expect(v.prix_unitaire).toBe(777);
  });

  test('balances never go below zero', () => {
    let v = newFormValues(stays, null, NOW);
    v = changeFormValue(stays, v, 'quantite', 2, refs);
    v = changeFormValue(stays, v, 'prix_unitaire', 18000, refs);
    v = changeFormValue(stays, v, 'montant_verse', 25000, refs);
    expect([v.montant_total, v.reste_a_payer]).toEqual([36000, 11000]);
    v = changeFormValue(stays, v, 'montant_verse', 50000, refs);
    expect(v.reste_a_payer).toBe(0);
  });

  test('the saved record carries computed fields, is never an example and keeps the edited id', () => {
    const stored = { id: 'abc', est_exemple: true, version_enregistrement: 3, ...resas.exemples[2] } as unknown as ModuleRecord;
    const values = editFormValues(resas, stored);
    expect(values.id).toBe('abc');
    const out = recordToSave(resas, { ...values, montant_attendu: 20000, montant_verse: 5000 }, 'abc');
    expect(out).toMatchObject({ id: 'abc', est_exemple: false, reste_a_payer: 15000 });
    expect(out).not.toHaveProperty('version_enregistrement');
    expect(recordToSave(resas, values, null)).not.toHaveProperty('id');
  });
});

describe('quick create fields', () => {
  test('rooms: first six plain fields plus the later required ones', () => {
    expect(quickCreateFields(rooms).map((f) => f.cle)).toEqual([
      'numero_chambre', 'categorie', 'etage_zone', 'equipements', 'quantite_stock', 'tarif_passage',
      'prix_unitaire', 'date_maj', 'statut',
    ]);
  });
  test('never a computed field or the notes', () => {
    for (const id of ['module1', 'module2', 'module3', 'module4', 'module5']) {
      const fs = quickCreateFields(moduleById(id)!);
      expect(fs.some((f) => f.type === 'calcule' || f.type === 'textarea')).toBe(false);
      expect(moduleById(id)!.champs.filter((f) => f.obligatoire && f.type !== 'calcule').every((f) => fs.includes(f))).toBe(true);
    }
  });
});

describe('summary message', () => {
  test('reservation without deposit: 0 FCFA is a value, empty fields are left out', () => {
    const r = { id: 'x', ...resas.exemples[2], reste_a_payer: 18000, observations: '  ' } as unknown as ModuleRecord;
    const text = recordSummary(resas, r, 'Hôtel Test', 'FCFA');
    const lines = text.split('\n');
    expect(lines[0]).toBe('*Hôtel Test — Réservation hôtel*');
    expect(lines).toContain('- Arrhes versées : 0 FCFA');
    expect(lines).toContain('- Montant prévu : 18 000 FCFA');
    expect(lines).toContain('- Réf. réservation : RES-NRV-203');
    expect(text).not.toContain('Heure arrivée');
    expect(text.endsWith('- Statut résa : En attente')).toBe(true);
  });
  test('uses the currency label given', () => {
    const r = { id: 'y', reference_mvt: 'CAI-1', montant_mvt: 1500, designation: 'Eau' } as unknown as ModuleRecord;
    expect(recordSummary(cash, r, 'H', 'CDF')).toBe('*H — Opération réception*\n- Réf. caisse : CAI-1\n- Libellé opération : Eau\n- Montant : 1 500 CDF');
  });
});

describe('row window', () => {
  test.each([
    [0, 44, 0, 800, { start: 0, end: 0 }],
    [10000, 44, 300, 800, { start: 0, end: 24 }],
    [10000, 44, -44 * 1000, 880, { start: 988, end: 1032 }],
    [100, 44, -44 * 200, 800, { start: 100, end: 100 }],
  ])('count %i, top %i', (count, h, top, vh, expected) => {
    expect(computeWindow(count, h, top, vh, 12)).toEqual(expected);
  });
});
