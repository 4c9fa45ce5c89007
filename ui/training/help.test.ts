import { describe, expect, test } from 'vitest';
import { MODULES } from '../domain/catalogue';
import { fieldsToFill, GETTING_STARTED, helpTabLabel, moduleHelp, type Run } from './help';

const text = (runs: readonly Run[]) => runs.map((r) => r.texte).join('');
const bold = (runs: readonly Run[]) => runs.filter((r) => r.gras).map((r) => r.texte);

describe('help generated from the catalogue', () => {
  test('getting started: two cards in order', () => {
    expect(GETTING_STARTED.map((c) => c.titre)).toEqual(['Travail 100 % hors ligne et données locales', 'Sauvegardes chiffrées et sécurité']);
    expect(bold(GETTING_STARTED[1].corps)).toEqual(['Paramètres']);
  });

  test('one page per module, with its object, first document and mandatory fields', () => {
    expect(MODULES.map(helpTabLabel)).toEqual(['Chambres', 'Séjours', 'Réservations', 'Ménage & Linge', 'Caisse Réception']);
    for (const m of MODULES) {
      const h = moduleHelp(m);
      expect(h.titre).toBe(`Module : ${m.nom}`);
      expect(h.objet).toBe(m.objetCentral);
      expect(h.document).toBe(m.documents[0].nom);
      expect(h.etapes).toHaveLength(4);
      expect(bold(h.etapes[1])).toEqual([m.champs.filter((f) => f.obligatoire).map((f) => f.libelle).join(', ')]);
    }
    // The cash desk's optional room number is not among the fields to fill.
    expect(fieldsToFill(MODULES[4])).not.toContain('N° chambre');
    expect(fieldsToFill(MODULES[4])).toContain('Libellé opération');
  });

  test('steps name the buttons of the list and record sheet', () => {
    const [s1, , s3, s4] = moduleHelp(MODULES[0]).etapes;
    expect(bold(s1)).toEqual(['« + »']);
    expect(bold(s3)).toEqual(['Ouvrir', 'Aperçu A4', 'Imprimer', 'Exporter en PDF']);
    expect(bold(s4)).toEqual(['Fiche vierge', 'CSV']);
    expect(text(s1)).toBe('Touchez le bouton carré « + » en haut à droite de la liste pour ouvrir le formulaire de création.');
  });

  test('a module without mandatory fields lists its first four fields; without documents "Document A4"', () => {
    const m = { ...MODULES[1], champs: MODULES[1].champs.map((f) => ({ ...f, obligatoire: false })), documents: [] };
    expect(fieldsToFill(m)).toBe('N° fiche séjour, Date entrée, Date sortie, N° chambre');
    expect(moduleHelp(m).document).toBe('Document A4');
  });
});
