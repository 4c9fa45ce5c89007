import { describe, expect, test } from 'vitest';
import { MODULES, MODULE_TABLES, moduleById, moduleByTable, moduleIndexKeys, sheetName, statusField } from './catalogue';

describe('catalogue', () => {
  test('five modules in navigation order', () => {
    expect(MODULES.map((m) => [m.id, m.nom, m.nomCourt, m.icone, m.table, m.objetCentral])).toEqual([
      ['module1', 'Chambres et tarifs', 'Chambres', 'dossier', 'chambres_hotel', 'Chambre hôtel'],
      ['module2', 'Séjours, passages et registre', 'Séjours', 'facture', 'sejours_passages', 'Fiche séjour / passage'],
      ['module3', 'Réservations et arrivées', 'Réservations', 'calendrier', 'reservations_hotel', 'Réservation hôtel'],
      ['module4', 'Ménage, linge et remise en état', 'Ménage & Linge', 'inventaire', 'menage_chambres', 'Remise en état chambre'],
      ['module5', 'Extras, boissons et caisse réception', 'Caisse Réception', 'banque', 'caisse_reception', 'Opération réception'],
    ]);
    expect(MODULE_TABLES).toEqual(MODULES.map((m) => m.table));
    expect(moduleById('module3')?.table).toBe('reservations_hotel');
    expect(moduleByTable('menage_chambres')?.id).toBe('module4');
    expect(moduleById('module6')).toBeUndefined();
  });

  test.each(MODULES.map((m) => [m.id, m] as const))('%s is internally consistent', (_id, m) => {
    const keys = m.champs.map((f) => f.cle);
    expect(new Set(keys).size).toBe(keys.length);
    // exactly one status field, just before the closing notes field
    expect(m.champs.filter((f) => f.type === 'statut')).toHaveLength(1);
    expect(keys.slice(-2)).toEqual(['statut', 'observations']);
    expect(statusField(m).cle).toBe('statut');
    expect(m.colonnes).toHaveLength(6);
    for (const c of m.colonnes) expect(keys).toContain(c);
    expect(keys).toContain(m.triDefaut.colonne);
    for (const f of m.champs) {
      if (f.type === 'select' || f.type === 'statut') expect(f.options?.length).toBeGreaterThan(0);
      if (f.type === 'reference') expect(f.reference).toBe('chambres_hotel');
      if (f.type === 'calcule') expect(typeof f.calcule).toBe('function');
      else expect(f.calcule).toBeUndefined();
    }
    expect(m.indicateurs.length).toBeGreaterThanOrEqual(3);
    expect(m.documents.length).toBeGreaterThan(0);
    for (const d of m.documents) expect([d.format, d.signable]).toEqual(['A4', true]);
    for (const ex of m.exemples) {
      for (const k of Object.keys(ex)) expect(keys).toContain(k);
      const statut = statusField(m).options ?? [];
      expect(statut).toContain(ex.statut);
    }
  });

  test('sorts, generators and secondary indexes', () => {
    expect(MODULES.map((m) => `${m.triDefaut.colonne} ${m.triDefaut.sens}`)).toEqual([
      'numero_chambre asc', 'date_arrivee desc', 'date_arrivee asc', 'date_menage desc', 'date_mvt desc',
    ]);
    expect(MODULES.map((m) => m.champs[0].auto)).toEqual(
      ['CHA-', 'SEJ-', 'RES-', 'MEN-', 'CAI-'].map((prefixe) => ({ genre: 'reference', prefixe })),
    );
    expect(MODULES.map(moduleIndexKeys)).toEqual([
      ['cree_le', 'est_exemple', 'est_formation', 'numero_chambre', 'categorie', 'etage_zone', 'prix_unitaire'],
      ['cree_le', 'est_exemple', 'est_formation', 'numero_fiche', 'date_arrivee', 'numero_chambre', 'client_nom'],
      ['cree_le', 'est_exemple', 'est_formation', 'reference_resa', 'date_arrivee', 'numero_chambre', 'client_nom'],
      ['cree_le', 'est_exemple', 'est_formation', 'reference_menage', 'date_menage', 'numero_chambre', 'type_intervention'],
      ['cree_le', 'est_exemple', 'est_formation', 'reference_mvt', 'date_mvt', 'type_mouvement', 'numero_chambre'],
    ]);
    // the cash desk's room is the only optional reference
    const refs = MODULES.flatMap((m) => m.champs.filter((f) => f.type === 'reference').map((f) => [m.id, !!f.obligatoire]));
    expect(refs).toEqual([['module2', true], ['module3', true], ['module4', true], ['module5', false]]);
  });

  test('sixteen examples with fictitious Congolese numbers and one Cameroonian', () => {
    expect(MODULES.map((m) => m.exemples.length)).toEqual([4, 3, 3, 3, 3]);
    const phones = MODULES.flatMap((m) => m.exemples.map((e) => e.telephone)).filter((p) => p !== undefined);
    expect(phones).toHaveLength(6);
    const congo = phones.filter((p) => /^\+242 \d{2} \d{3} \d{2} \d{2}$/.test(String(p)));
    const cameroon = phones.filter((p) => String(p).startsWith('+237 '));
    expect([congo.length, cameroon.length]).toEqual([5, 1]);
    expect(String(cameroon[0]).replace(/\D/g, '')).toHaveLength(12);
    // other modules refer to rooms by the rooms' own numbers
    const rooms = MODULES[0].exemples.map((e) => e.numero_chambre);
    for (const m of MODULES.slice(1)) for (const e of m.exemples) expect(rooms).toContain(e.numero_chambre);
  });
});

test('a sheet named "Fiche" is not called "Fiche Fiche"', () => {
  expect([sheetName({ objetCentral: 'Fiche séjour / passage' }), sheetName({ objetCentral: 'Chambre hôtel' })]).toEqual(['Fiche séjour / passage', 'Fiche Chambre hôtel']);
});
