import { beforeEach, describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import {
  ORIENTATION_KEY,
  pageGeometry,
  readOrientationPrefs,
  recommendedOrientation,
  resetOrientationPrefs,
  storeOrientation,
} from './orientation';
import {
  customisationCount,
  defaultHAlign,
  defaultTablePrefs,
  HEADER_ROW,
  normaliseTablePrefs,
  readTablePrefs,
  resetTablePrefs,
  resolveCell,
  setCellOverride,
  setColumnOverride,
  setGlobalDensity,
  storeTablePrefs,
  TABLE_PREFS_KEY,
} from './presentation';

/** A plain in-memory local storage, or one that throws on every call. */
function installStorage(failing = false): Map<string, string> {
  const m = new Map<string, string>();
  const fail = () => {
    throw new Error('QuotaExceededError');
  };
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => (failing ? fail() : m.get(k) ?? null),
    setItem: (k: string, v: string) => (failing ? fail() : void m.set(k, v)),
    removeItem: (k: string) => (failing ? fail() : void m.delete(k)),
  };
  return m;
}

let store: Map<string, string>;
beforeEach(() => {
  store = installStorage();
});

describe('orientation preferences', () => {
  const DEFAULTS = { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };

  test.each([
    ['nothing stored', undefined, DEFAULTS],
    ['corrupt JSON', '{oops', DEFAULTS],
    ['not an object', '"landscape"', DEFAULTS],
    ['a French word is dropped alone', '{"liste":"paysage","fiche":"landscape","vierge":"portrait"}', { ...DEFAULTS, fiche: 'landscape', vierge: 'portrait' }],
    ['every member valid', '{"fiche":"landscape","liste":"portrait","vierge":"portrait","contrat":"landscape","derniere":"landscape"}', { fiche: 'landscape', liste: 'portrait', vierge: 'portrait', contrat: 'landscape', derniere: 'landscape' }],
  ])('%s', (_, raw, expected) => {
    if (raw !== undefined) store.set(ORIENTATION_KEY, raw);
    expect(readOrientationPrefs()).toEqual(expected);
  });

  test('storing sets the type and derniere; reset removes the key', () => {
    expect(storeOrientation('liste', 'portrait')).toEqual({ ...DEFAULTS, liste: 'portrait', derniere: 'portrait' });
    expect(JSON.parse(store.get(ORIENTATION_KEY) ?? '')).toMatchObject({ liste: 'portrait', derniere: 'portrait' });
    storeOrientation('fiche', 'landscape');
    expect(readOrientationPrefs()).toMatchObject({ liste: 'portrait', fiche: 'landscape', derniere: 'landscape' });
    expect(resetOrientationPrefs()).toEqual(DEFAULTS);
    expect(store.has(ORIENTATION_KEY)).toBe(false);
  });

  test('a storage that throws reads the defaults and still returns the stored record', () => {
    installStorage(true);
    expect(readOrientationPrefs()).toEqual(DEFAULTS);
    expect(storeOrientation('vierge', 'portrait')).toMatchObject({ vierge: 'portrait', derniere: 'portrait' });
    expect(resetOrientationPrefs()).toEqual(DEFAULTS);
  });

  test('recommended orientations and geometry records', () => {
    expect(['fiche', 'liste', 'vierge', 'contrat', 'autre'].map(recommendedOrientation)).toEqual(['portrait', 'landscape', 'landscape', 'portrait', 'portrait']);
    expect(pageGeometry('landscape')).toMatchObject({ largeurPt: 841.89, hauteurPt: 595.28, largeurUtilePt: 786, margeCssMm: 10, maxColonnes: 9, maxChampsVierge: 8, taillePolicePt: 8.5 });
    expect(pageGeometry('paysage')).toMatchObject({ orientation: 'portrait', largeurUtilePt: 539, margeCssMm: 12, maxColonnes: 6, maxChampsVierge: 5, maxLargeurApercuPx: 794 });
  });
});

describe('default horizontal alignment', () => {
  const field = (key: string) => {
    for (const m of MODULES) {
      const f = m.champs.find((c) => c.cle === key);
      if (f) return f;
    }
    throw new Error(key);
  };
  test.each([
    ['reste_a_payer', 'calcule', 'right'],
    ['valeur_stock', 'calcule', 'right'],
    ['quantite_stock', 'entier', 'right'],
    ['nb_personnes', 'entier', 'right'],
    ['prix_unitaire', 'montant', 'right'],
    ['numero_chambre', 'texte', 'center'],
    ['numero_chambre', 'reference', 'center'],
    ['reference_resa', 'texte', 'center'],
    ['date_maj', 'date', 'center'],
    ['statut', 'statut', 'center'],
    ['client_nom', 'texte', 'left'],
    ['designation', 'texte', 'left'],
    ['type_intervention', 'select', 'left'],
    // a computed key outside the computed list is not numeric, even when the other list names it
    ['tarif_calcule', 'calcule', 'left'],
    ['date_tarif', 'calcule', 'center'],
    ['tarif_base', 'TEXTE', 'right'],
    ['decimal_x', 'DECIMAL', 'right'],
    ['  code_client', 'texte', 'center'],
  ])('%s (%s) → %s', (key, type, expected) => {
    expect(defaultHAlign(key, type)).toBe(expected);
  });
  test('catalogue types agree with the table above', () => {
    expect(defaultHAlign('reste_a_payer', field('reste_a_payer').type)).toBe('right');
    expect(defaultHAlign('numero_chambre', MODULES[1].champs.find((c) => c.cle === 'numero_chambre')?.type)).toBe('center');
  });
});

describe('table presentation', () => {
  test('column override and a cell override on top of it; the header takes only the column', () => {
    let p = setColumnOverride(defaultTablePrefs(), 'categorie', { h: 'right' });
    p = setCellOverride(p, 'rec-1', 'categorie', { v: 'bottom' });
    expect(resolveCell(p, 'rec-1', 'categorie', 'select')).toEqual({ h: 'right', v: 'bottom', pad: 'normal' });
    expect(resolveCell(p, HEADER_ROW, 'categorie', 'select')).toEqual({ h: 'right', v: 'middle', pad: 'normal' });
    expect(resolveCell(p, 'rec-2', 'prix_unitaire', 'montant')).toEqual({ h: 'right', v: 'middle', pad: 'normal' });
    p = setGlobalDensity(p, 'compact');
    expect(resolveCell(p, 'rec-2', 'client_nom', 'texte').pad).toBe('compact');
    p = setCellOverride(p, HEADER_ROW, 'categorie', { pad: 'confort' });
    expect(resolveCell(p, HEADER_ROW, 'categorie', 'select')).toEqual({ h: 'right', v: 'middle', pad: 'confort' });
    expect(customisationCount(p)).toBe(4);
  });

  test('merging keeps the other members of an override', () => {
    let p = setCellOverride(defaultTablePrefs(), 'r', 'c', { h: 'center', pad: 'compact' });
    p = setCellOverride(p, 'r', 'c', { h: 'left', v: 'top' });
    expect(p.cellules['r::c']).toEqual({ h: 'left', v: 'top', pad: 'compact' });
  });

  test.each([
    ['not an object', 'x', defaultTablePrefs()],
    ['unknown density', { densiteGlobale: 'serré' }, defaultTablePrefs()],
    ['justify and an unlisted pad drop the override', { colonnes: { a: { h: 'justify', pad: 'large' } } }, defaultTablePrefs()],
    ['justify with a valid v keeps v alone', { cellules: { 'r::a': { h: 'justify', v: 'top' } } }, { ...defaultTablePrefs(), cellules: { 'r::a': { v: 'top' } } }],
    ['non-object maps become empty', { densiteGlobale: 'confort', colonnes: [1], cellules: 'x' }, { densiteGlobale: 'confort', colonnes: {}, cellules: {} }],
  ])('normalising: %s', (_, stored, expected) => {
    expect(normaliseTablePrefs(stored)).toEqual(expected);
  });

  test('stored per module, normalised on the way in and out; reset keeps a default entry', () => {
    store.set(TABLE_PREFS_KEY, JSON.stringify({ module2: { densiteGlobale: 'confort', colonnes: { a: { h: 'justify' } } } }));
    expect(readTablePrefs('module2')).toEqual({ densiteGlobale: 'confort', colonnes: {}, cellules: {} });
    expect(readTablePrefs('module1')).toEqual(defaultTablePrefs());
    storeTablePrefs('module1', setColumnOverride(defaultTablePrefs(), 'statut', { h: 'left' }));
    expect(JSON.parse(store.get(TABLE_PREFS_KEY) ?? '')).toEqual({
      module1: { densiteGlobale: 'normal', colonnes: { statut: { h: 'left' } }, cellules: {} },
      module2: { densiteGlobale: 'confort', colonnes: {}, cellules: {} },
    });
    expect(resetTablePrefs('module1')).toEqual(defaultTablePrefs());
    expect(JSON.parse(store.get(TABLE_PREFS_KEY) ?? '').module1).toEqual(defaultTablePrefs());
    expect(customisationCount(readTablePrefs('module1'))).toBe(0);
    store.set(TABLE_PREFS_KEY, '{broken');
    expect(readTablePrefs('module2')).toEqual(defaultTablePrefs());
  });
});
