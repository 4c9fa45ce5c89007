import { describe, expect, test } from 'vitest';
import { MODULES, moduleById } from './catalogue';
import {
  formLabel,
  hintFor,
  labelWidthEm,
  layoutForm,
  packRows,
  placeholderFor,
  quickCreateFields,
  rowPercentages,
  shortColumnHeader,
  shortLabel,
  tooltipFor,
  widthProfile,
  type FormLayout,
} from './layout';
import type { FieldDefinition } from './types';

/** A row written as "label weight→pct" items, the way the layout table reads. */
function rowsOf(layout: FormLayout): string[][] {
  return layout.lignes.map((row) => row.map((p) => `${p.libelleCourt} ${p.poids}→${p.pct}`));
}

function pairsOf(layout: FormLayout): string[] {
  const half = layout.champs.filter((p) => p.colonneMobile === 'half');
  const pairs: string[] = [];
  for (let i = 0; i < half.length; i += 2) pairs.push(`${half[i].libelleCourt} + ${half[i + 1].libelleCourt}`);
  return pairs;
}

const EXPECTED: Record<string, { rows: string[][]; pairs: string[] }> = {
  module1: {
    rows: [
      ['N° chambre 20→20', 'Catégorie chambre 30→30', 'Étage / Aile 20→20', 'Équipements clés 30→30'],
      ['Nb lits 10→14', 'Tarif passage (FCFA) 20→29', 'Tarif nuitée (FCFA) 20→29', 'Capacité valeur 20→28'],
      ['Date contrôle 20→50', 'Disponibilité 20→50'],
      ['Inventaire et notes 100→100'],
    ],
    pairs: ['Capacité valeur + Date contrôle'],
  },
  module2: {
    rows: [
      ['N° fiche séjour 20→25', 'Date entrée 20→25', 'Date sortie 20→25', 'N° chambre 20→25'],
      ['Nom du client 40→45', 'N° CNI / Passeport 30→33', 'Téléphone 20→22'],
      ['Formule séjour 20→29', 'Nuits / Tranches 10→14', 'Tarif appliqué (FCFA) 20→29', 'Montant convenu (FCFA) 20→28'],
      ['Total séjour (FCFA) 20→34', 'Montant payé (FCFA) 20→33', 'Solde dû (FCFA) 20→33'],
      ['Mode paiement 20→50', 'Statut séjour 20→50'],
      ['Horaires et notes 100→100'],
    ],
    pairs: ['N° fiche séjour + Date entrée', 'Téléphone + Formule séjour', 'Solde dû (FCFA) + Mode paiement'],
  },
  module3: {
    rows: [
      ['Réf. réservation 20→25', 'Arrivée prévue 20→25', 'Départ prévu 20→25', 'N° chambre 20→25'],
      ['Nom du client 40→45', 'Téléphone 20→22', "Canal d'origine 20→22", 'Occupants 10→11'],
      ['Montant prévu (FCFA) 20→25', 'Arrhes versées (FCFA) 20→25', "Reste à l'arrivée (FCFA) 20→25", 'Statut résa 20→25'],
      ['Heure arrivée et vœu 100→100'],
    ],
    pairs: ['Arrivée prévue + Départ prévu', "Téléphone + Canal d'origine"],
  },
  module4: {
    rows: [
      ['Réf. ménage 20→25', 'Date intervention 20→25', 'N° chambre 20→25', 'Type entretien 20→25'],
      ["Agent d'étage 20→29", 'Sets changés 10→14', 'Coût produits (FCFA) 20→29', 'État chambre 20→28'],
      ['Contrôle et oublis 100→100'],
    ],
    pairs: ["Type entretien + Agent d'étage"],
  },
  module5: {
    rows: [
      ['Réf. caisse 20→25', 'Date garde 20→25', 'Type mouvement 20→25', 'N° chambre 20→25'],
      ['Libellé opération 40→50', 'Réceptionniste 20→25', 'Mode paiement 20→25'],
      ['Montant (FCFA) 20→50', 'Statut caisse 20→50'],
      ['Passation garde 100→100'],
    ],
    pairs: ['Réf. caisse + Date garde', 'Réceptionniste + Mode paiement', 'Montant (FCFA) + Statut caisse'],
  },
};

describe('the catalogue forms come out of the rules', () => {
  test.each(MODULES.map((m) => [m.id]))('%s: rows, weights, percentages and phone pairs', (id) => {
    const layout = layoutForm(moduleById(id)!.champs);
    expect(rowsOf(layout)).toEqual(EXPECTED[id].rows);
    expect(pairsOf(layout)).toEqual(EXPECTED[id].pairs);
    for (const row of layout.lignes) expect(row.reduce((s, p) => s + p.pct, 0)).toBe(100);
    layout.lignes.forEach((row, r) => row.forEach((p) => expect(p.ligne).toBe(r)));
  });

  test('profiles of the catalogue fields', () => {
    const byProfile: Record<string, Set<string>> = {};
    for (const m of MODULES) for (const f of m.champs) (byProfile[widthProfile(f)] ??= new Set()).add(f.cle);
    expect([...byProfile.genereux].sort()).toEqual(['categorie', 'equipements', 'piece_identite']);
    expect([...byProfile.etendu].sort()).toEqual(['client_nom', 'designation']);
    expect([...byProfile.compact].sort()).toEqual(['draps_serviettes', 'nb_personnes', 'quantite', 'quantite_stock']);
    expect([...byProfile.pleine_largeur]).toEqual(['observations']);
  });

  test('the only label the rewrite rules change is "Nombre de lits"', () => {
    const changed = MODULES.flatMap((m) => m.champs)
      .filter((f) => f.type !== 'montant' && shortLabel({ ...f, type: 'texte' }) !== f.libelle)
      .map((f) => `${f.libelle} → ${shortLabel({ ...f, type: 'texte' })}`);
    expect([...new Set(changed)]).toEqual(['Nombre de lits → Nb lits']);
  });

  test('quick create of a room: the nine fields the dialog shows, in three rows, the last two paired on phones', () => {
    const layout = layoutForm(quickCreateFields(moduleById('module1')!.champs));
    expect(rowsOf(layout)).toEqual([
      ['N° chambre 20→20', 'Catégorie chambre 30→30', 'Étage / Aile 20→20', 'Équipements clés 30→30'],
      ['Nb lits 10→20', 'Tarif passage (FCFA) 20→40', 'Tarif nuitée (FCFA) 20→40'],
      ['Date contrôle 20→50', 'Disponibilité 20→50'],
    ]);
    expect(pairsOf(layout)).toEqual(['Date contrôle + Disponibilité']);
  });

  test('with the currency CDF the amount labels follow', () => {
    const layout = layoutForm(moduleById('module2')!.champs, { devise: 'CDF' });
    const verse = layout.champs.find((p) => p.cle === 'montant_verse')!;
    expect(verse.libelle).toBe('Montant payé (CDF) *');
  });
});

describe('labels', () => {
  const rooms = moduleById('module1')!;
  const field = (m: string, cle: string) => moduleById(m)!.champs.find((f) => f.cle === cle)!;

  test.each([
    ['module1', 'quantite_stock', 'FCFA', 'Nb lits *'],
    ['module1', 'tarif_passage', 'FCFA', 'Tarif passage (FCFA) *'],
    ['module1', 'tarif_passage', 'CDF', 'Tarif passage (CDF) *'],
    ['module1', 'valeur_stock', 'FCFA', 'Capacité valeur'],
    ['module2', 'reste_a_payer', 'FCFA', 'Solde dû (FCFA)'],
    ['module5', 'numero_chambre', 'FCFA', 'N° chambre'],
    ['module5', 'montant_mvt', 'FCFA', 'Montant (FCFA) *'],
  ])('%s.%s with %s reads %j', (m, cle, devise, label) => {
    expect(formLabel(field(m, cle), devise)).toBe(label);
  });

  const f = (libelle: string, type: FieldDefinition['type'] = 'texte', cle = 'x'): FieldDefinition => ({ cle, libelle, type });

  test.each([
    ['Numéro de la pièce', 'N° pièce'],
    ["Numéro d'ordre", 'N° ordre'],
    ['Date prévue de retour', 'Date retour'],
    ["Date d'expiration de l'assurance", 'Fin assurance'],
    ['Montant total des frais (FCFA)', 'Total des frais'],
    ['Montant des frais', 'Frais'],
    ['Référence du dossier', 'Réf. dossier'],
    ['Montant restant à payer', 'Reste à payer'],
    ['Quantité totale livrée', 'Qté livrée'],
    ['Prix calculée', 'Prix'],
    // é is not an ASCII word character, so no boundary follows it
    ['Prix calculé', 'Prix calculé'],
    ['Observations (facultatif)', 'Observations'],
    ['Adresse complète, ville et quartier du client', 'Adresse complète'],
    ['liste des équipements disponibles pour la chambre', 'Liste des équipements'],
    ['Responsable administratif et financier de la', 'Responsable'],
    ['', 'X'],
  ])('%j is shortened to %j', (libelle, short) => {
    expect(shortLabel(f(libelle))).toBe(short);
  });

  test('a computed average is not given a currency; a computed balance is', () => {
    expect(shortLabel(f('Solde moyenne', 'calcule', 'solde_moyenne'))).toBe('Solde moyenne');
    expect(shortLabel(f('Solde final', 'calcule', 'solde_final'))).toBe('Solde final (FCFA)');
    expect(shortLabel(f('Montant (XAF)', 'montant'), 'FCFA')).toBe('Montant (FCFA)');
  });

  test('placeholders, hints and tooltips', () => {
    const byKey = (cle: string) => rooms.champs.find((c) => c.cle === cle)!;
    expect(placeholderFor(byKey('tarif_passage'))).toBe('Ex. 25 000');
    expect(placeholderFor(byKey('quantite_stock'))).toBe('Ex. 1');
    expect(placeholderFor(byKey('observations'))).toBe('Précisions ou notes (facultatif)');
    expect(placeholderFor(byKey('equipements'))).toBe('Saisir équipements clés');
    expect(placeholderFor(field('module2', 'telephone'), { paysCode: 'CG' })).toBe('Ex. +242 06 612 34 56');
    expect(placeholderFor(field('module2', 'telephone'), { paysCode: 'CM' })).toMatch(/^Ex\. \+237 /);
    expect(hintFor(byKey('tarif_passage'))).toBe('Chiffres uniquement (espaces auto)');
    expect(hintFor(byKey('valeur_stock'))).toBe('Calcul automatique en temps réel');
    expect(hintFor(byKey('categorie'))).toBe('Choisir une option');
    expect(hintFor(byKey('statut'))).toBe('Choisir une option');
    expect(hintFor(byKey('observations'))).toBe('Notes facultatives');
    expect(hintFor(byKey('quantite_stock'))).toBe('Renseigner : nb lits');
    expect(hintFor(f('Poids (en kg)'))).toBe('En kg');
    expect(hintFor(f('Code (auto)'))).toBe('Renseigner : code');
    expect(hintFor(f('Prix (FCFA)', 'montant'))).toBe('Chiffres uniquement (espaces auto)');
    expect(tooltipFor(byKey('quantite_stock'))).toBe('Nombre de lits — Renseigner : nb lits');
  });

  test.each([
    ['N° chambre *', 6.44],
    ['Catégorie chambre *', 9.84],
    ['Montant (FCFA) *', 8.56],
    ['Réf. réservation *', 8.68],
    ['MW@#%', 4.6],
    ["il1!.,;:'’|()[] ", 5.12],
    ['frtj-/', 2.52],
  ])('label width of %j is %s em', (text, em) => {
    expect(labelWidthEm(text)).toBe(em);
  });

  test.each([
    ['N° chambre', 'Réf.'],
    ['Numéro du véhicule', 'Réf.'],
    ['Immatriculation (plaque)', 'Véhicule'],
    ['Catégorie chambre', 'Cat.'],
    ['Statut séjour', 'Statut'],
    ['Date entrée', 'Date'],
    ['Montant réellement versé', 'Versé'],
    ['Montant attendu', 'Attendu'],
    ['Reste à verser', 'Arriéré'],
    ['Total arriérés', 'Arriéré'],
    ['Solde dû', 'Solde'],
    ['Coût total', 'Coût'],
    ['Montant prévu', 'Montant'],
    ['Prix de vente', 'Prix'],
    ['Nom du client', 'Nom du client'],
    ['Formule séjour', 'Formule'],
    ["Reste à l'arrivée", 'Reste'],
    ['Réceptionnistes', 'Réceptionnis'],
    ['Abc défghijklmnop', 'Abc défghijk'],
  ])('short column header of %j is %j', (label, header) => {
    expect(shortColumnHeader(label)).toBe(header);
  });
});

describe('row packing and percentages', () => {
  test.each([
    [[10, 20, 20, 20], [14, 29, 29, 28]],
    [[40, 30, 20], [45, 33, 22]],
    [[20], [100]],
    [[], []],
    [[0, 0, 0], [34, 33, 33]],
    [[30, 30, 40], [30, 30, 40]],
    [[1, 1, 98], [1, 1, 98]],
    // raised to the minimum of 10, then trimmed from the largest until 4 × n steps are spent
    [[1, 1, 97], [10, 10, 93]],
    [[5, 5, 5, 5], [25, 25, 25, 25]],
  ])('weights %j → %j', (weights, pct) => {
    expect(rowPercentages(weights)).toEqual(pct);
  });

  test.each([
    // a lone small field joins the previous row when it stays within 115
    [[40, 40, 30], [[0, 1, 2]]],
    // … otherwise it borrows the previous row's last field
    [[30, 30, 40, 20], [[0, 1], [2, 3]]],
    // never next to a full-width field
    [[100, 20], [[0], [1]]],
    [[20, 20, 20, 20, 20, 100, 20], [[0, 1, 2], [3, 4], [5], [6]]],
  ])('weights %j pack into %j', (weights, rows) => {
    expect(packRows(weights)).toEqual(rows);
  });

  test('profiles by rule', () => {
    const cases: [FieldDefinition, string][] = [
      [{ cle: 'commentaires', libelle: 'Notes', type: 'texte' }, 'pleine_largeur'],
      [{ cle: 'nb_enfants', libelle: 'Enfants', type: 'texte' }, 'compact'],
      [{ cle: 'x', libelle: 'Âge du client', type: 'texte' }, 'compact'],
      [{ cle: 'etage_zone', libelle: 'Étage / Aile', type: 'select', options: ['A'] }, 'modere'],
      [{ cle: 'annee_naissance', libelle: 'Année', type: 'entier' }, 'genereux'],
      [{ cle: 'ref_dossier', libelle: 'Dossier', type: 'texte' }, 'modere'],
      [{ cle: 'choix', libelle: 'Choix', type: 'select', options: ['une option de plus de vingt-quatre'] }, 'genereux'],
      [{ cle: 'client_nom', libelle: 'Nom', type: 'texte' }, 'etendu'],
      [{ cle: 'x', libelle: 'Nom complet', type: 'texte' }, 'etendu'],
      [{ cle: 'adresse_client', libelle: 'Où', type: 'texte' }, 'genereux'],
      [{ cle: 'y', libelle: 'Ville de départ', type: 'texte' }, 'modere'],
      [{ cle: 'y', libelle: 'Divers', type: 'texte', court: true }, 'modere'],
      [{ cle: 'y', libelle: 'Divers', type: 'texte' }, 'genereux'],
    ];
    for (const [field, profile] of cases) expect(widthProfile(field), field.cle + '/' + field.libelle).toBe(profile);
  });
});
