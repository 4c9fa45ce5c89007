// Accessibility of the real application: axe-core (WCAG 2.1 A and AA rules) over every screen,
// dialog and drawer at a desktop and a phone size, in both themes; then what axe cannot see:
// keyboard reach of the scrolling tables, the menu drawers as modal dialogs, touch target sizes.
import { beforeAll, describe, expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { SCREENSHOT_DIR } from './support/browser';
import { useServedApp } from './support/served';
import { MODULES } from '../../ui/domain/catalogue';
import { buildQuiz } from '../../ui/training/quiz';
import { DB_NAME } from '../../ui/store/db';

const PIN = '246810';
const AXE_SOURCE = readFileSync(join(process.cwd(), 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

type Theme = 'clair' | 'sombre';
interface Mode {
  nom: string;
  phone: boolean;
  theme: Theme;
  viewport: { width: number; height: number };
}
const SIZES = [
  { nom: '1280x800', phone: false, viewport: { width: 1280, height: 800 } },
  { nom: '390x844', phone: true, viewport: { width: 390, height: 844 } },
];
const MODES: Mode[] = SIZES.flatMap((s) => (['clair', 'sombre'] as const).map((theme) => ({ ...s, theme, nom: `${s.nom} ${theme}` })));

const served = useServedApp();

async function newContext(mode: Mode): Promise<BrowserContext> {
  const context = await served.newContext(mode.viewport);
  // The device's theme before any account has chosen one.
  await context.addInitScript((theme) => localStorage.setItem('orvela-theme', theme), mode.theme);
  return context;
}

/** Runs axe-core over the whole page; one line per failing element: rule, target, why. */
async function axeViolations(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async (tags) => {
    const axe = (window as unknown as { axe: { run(ctx: Document, opts: object): Promise<{ violations: AxeViolation[]; passes: unknown[] }> } }).axe;
    const result = await axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    // No rule passing means axe looked at nothing (wrong document, blocked script): not a clean page.
    if (result.passes.length === 0) throw new Error('axe-core n’a appliqué aucune règle');
    return result.violations.map((v) => ({ id: v.id, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target.join(' '), summary: n.failureSummary ?? '' })) }));
  }, WCAG_TAGS);
  return violations.flatMap((v) =>
    v.nodes.map((n) => `${v.id} (${v.help}) → ${n.target} : ${n.summary.split('\n').slice(1, 2).join('').trim()}`),
  );
}
interface AxeViolation {
  id: string;
  help: string;
  nodes: { target: string[]; failureSummary?: string }[];
}

const nav = (page: Page, fn: 'goTo' | 'openModule', arg: string) =>
  page.evaluate(
    ([f, a]) => (window as unknown as { __orvelaNavigation: Record<string, (x: string) => void> }).__orvelaNavigation[f](a),
    [fn, arg] as const,
  );
const escape = (page: Page) => page.keyboard.press('Escape');

async function openRecordSheet(page: Page, mode: Mode, mid: string): Promise<void> {
  const list = page.getByTestId(`liste-${mid}`);
  if (mode.phone) await list.locator('td.ws-cell-touch').first().click();
  else await list.getByRole('button', { name: 'Ouvrir' }).first().click();
  await page.getByTestId(`fiche-${mid}`).waitFor();
}

/**
 * Every screen, dialog and drawer, in the order one signed-in session reaches them. `ouvrir`
 * brings the step's state on screen (from where the previous step left it); a new screen joins
 * the run with a new row.
 */
interface Step {
  nom: string;
  seulement?: 'phone' | 'desktop';
  /** Also keep a screenshot of this state. */
  capture?: string;
  ouvrir(page: Page, mode: Mode): Promise<void>;
}
const STEPS: Step[] = [
  { nom: 'assistant, étape 1', ouvrir: (p) => p.getByLabel('Code PIN personnel (6 chiffres) *').waitFor() },
  {
    nom: 'assistant, étape 2',
    ouvrir: async (p) => {
      await p.getByRole('button', { name: 'Configurer ma structure' }).click();
      await p.getByLabel('Nom de votre structure').waitFor();
    },
  },
  {
    nom: 'assistant, erreur',
    ouvrir: async (p) => {
      await p.getByRole('button', { name: 'Précédent' }).click();
      await p.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
      await p.getByRole('alert').waitFor();
    },
  },
  {
    nom: 'tableau de bord, vide',
    ouvrir: async (p) => {
      await p.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
      await p.getByLabel('Confirmer le code PIN *').fill(PIN);
      await p.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
      await p.getByRole('button', { name: 'Charger des exemples (5 modules)' }).waitFor();
    },
  },
  {
    nom: 'tableau de bord, avec exemples',
    ouvrir: async (p) => {
      await p.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
      await expect.poll(() => p.getByTestId('compte-module2').textContent()).not.toBe('0');
    },
  },
  {
    nom: "tableau de bord, liste d'Aujourd'hui",
    ouvrir: async (p) => {
      await p.getByTestId('aujourdhui-chambresLibres').click();
      await p.getByTestId('liste-aujourdhui').locator('tbody tr').first().waitFor();
    },
  },
  ...MODULES.map(
    (m): Step => ({
      nom: `liste ${m.nom}`,
      ouvrir: async (p) => {
        await nav(p, 'openModule', m.id);
        await p.getByTestId(`liste-${m.id}`).waitFor();
      },
    }),
  ),
  {
    nom: 'barre d’alignement',
    seulement: 'desktop',
    ouvrir: async (p) => {
      await nav(p, 'openModule', 'module2');
      await p.getByTestId('alignement-cellules-module2').click();
      await p.getByTestId('barre-alignement-cellules').waitFor();
    },
  },
  {
    nom: 'aperçu A4 de l’état',
    capture: 'apercu-etat',
    ouvrir: async (p, mode) => {
      await nav(p, 'openModule', 'module2');
      if (mode.phone) await p.getByTestId('btn-outils-mobile').click();
      await p.getByTestId('apercu-module2').click();
      await p.getByTestId('visualiseur-a4-interne').waitFor();
    },
  },
  {
    nom: 'tiroir Outils (liste seule sur ordinateur)',
    ouvrir: async (p, mode) => {
      await escape(p);
      await p.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
      if (!mode.phone) return;
      await p.getByTestId('btn-outils-mobile').click();
      await p.getByTestId('tiroir-outils-mobile').waitFor();
    },
  },
  {
    nom: 'menu des actions de ligne',
    seulement: 'phone',
    ouvrir: async (p) => {
      await nav(p, 'openModule', 'module2');
      await p.getByTestId('btn-actions-ligne-module2').first().click();
      await p.getByTestId('menu-actions-ligne-module2').waitFor();
    },
  },
  {
    nom: 'fiche',
    capture: 'fiche',
    ouvrir: async (p, mode) => {
      if (mode.phone) await escape(p);
      await nav(p, 'openModule', 'module2');
      await openRecordSheet(p, mode, 'module2');
    },
  },
  {
    nom: 'confirmation de suppression',
    ouvrir: async (p) => {
      await p.getByTestId('supprimer-fiche-module2').click();
      await p.getByRole('dialog', { name: 'Confirmer la suppression' }).waitFor();
    },
  },
  {
    nom: 'aperçu A4 de la fiche',
    capture: 'apercu-fiche',
    ouvrir: async (p) => {
      await escape(p);
      await p.getByTestId('fiche-module2').getByRole('button', { name: 'Aperçu', exact: true }).click();
      await p.getByTestId('visualiseur-a4-interne').waitFor();
    },
  },
  {
    nom: 'formulaire',
    capture: 'formulaire',
    ouvrir: async (p) => {
      await escape(p);
      await p.getByTestId('btn-retour-vue-module').click();
      await p.getByTestId('ajouter-module2').click();
      await p.getByTestId('bouton-enregistrer').waitFor();
    },
  },
  {
    nom: 'calendrier',
    ouvrir: async (p) => {
      await p.locator('button[data-testid^="calendrier-"]').first().click();
      await p.locator('[data-testid^="calendrier-popover-"]').waitFor();
    },
  },
  {
    nom: 'création rapide',
    ouvrir: async (p) => {
      await escape(p);
      await p.getByRole('button', { name: 'Créer rapidement : Chambre hôtel' }).click();
      await p.getByRole('dialog', { name: 'Création rapide : Chambre hôtel' }).waitFor();
    },
  },
  {
    nom: 'création rapide, erreur',
    ouvrir: async (p) => {
      const dialog = p.getByRole('dialog', { name: 'Création rapide : Chambre hôtel' });
      await dialog.locator('input:not([readonly])').first().fill('');
      await dialog.getByRole('button', { name: 'Créer et sélectionner' }).click();
      await dialog.locator('.ws-quick-error').waitFor();
    },
  },
  {
    nom: 'formulaire, protection de la saisie',
    ouvrir: async (p) => {
      await escape(p);
      await p.getByTestId('champ-observations').fill('Client arrivé tard');
      await p.getByTestId('btn-retour-vue-module').click();
      await p.getByTestId('modal-protection-saisie').waitFor();
    },
  },
  {
    nom: 'garde de navigation',
    ouvrir: async (p) => {
      await p.getByTestId('btn-continuer-saisie').click();
      await nav(p, 'goTo', 'apropos');
      await p.getByTestId('dialogue-garde-navigation').waitFor();
    },
  },
  {
    nom: 'mode formation',
    ouvrir: async (p) => {
      await p.getByRole('button', { name: 'Continuer la saisie' }).click();
      await p.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
      await p.getByRole('button', { name: 'Revenir au mode opérationnel' }).waitFor();
    },
  },
  {
    nom: 'paramètres',
    ouvrir: async (p) => {
      await p.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
      await nav(p, 'goTo', 'parametres');
      const guard = p.getByTestId('dialogue-garde-navigation');
      await guard.or(p.getByTestId('ecran-parametres')).first().waitFor();
      if (await guard.isVisible()) await p.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
      await p.getByTestId('ecran-parametres').waitFor();
    },
  },
  {
    nom: 'sauvegarde chiffrée',
    ouvrir: async (p) => {
      await p.getByTestId('btn-exporter-sauvegarde').click();
      await p.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' }).waitFor();
    },
  },
  {
    nom: 'sauvegarde chiffrée, erreur',
    capture: 'sauvegarde-erreur',
    ouvrir: async (p) => {
      const dialog = p.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
      await dialog.getByLabel('Phrase secrète *').fill('court');
      await dialog.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
      await dialog.getByRole('alert').waitFor();
      await escape(p);
      await dialog.waitFor({ state: 'detached' });
      await p.getByTestId('btn-exporter-sauvegarde').click();
      await dialog.getByLabel('Phrase secrète *').fill('court');
      await dialog.getByRole('button', { name: 'Chiffrer et enregistrer' }).click();
      await dialog.getByRole('alert').waitFor();
    },
  },
  {
    nom: 'journal',
    ouvrir: async (p) => {
      await nav(p, 'goTo', 'journal');
      await p.getByTestId('ecran-journal').locator('tbody tr').first().waitFor();
    },
  },
  {
    nom: 'journal vérifié',
    ouvrir: async (p) => {
      await p.getByTestId('btn-verifier-journal').click();
      await p.getByTestId('resultat-journal').waitFor();
    },
  },
  {
    nom: 'équipe',
    ouvrir: async (p) => {
      await nav(p, 'goTo', 'equipe');
      await p.getByTestId('ecran-equipe').locator('tbody tr').first().waitFor();
    },
  },
  {
    nom: 'conflit de synchronisation',
    capture: 'conflit',
    ouvrir: async (p) => {
      // A package holding another copy of the first room at the same version: one conflict.
      const local = await p.evaluate(
        (name) =>
          new Promise<Record<string, unknown>>((resolve, reject) => {
            const open = indexedDB.open(name);
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
              const req = open.result.transaction('chambres_hotel', 'readonly').objectStore('chambres_hotel').get('ex-module1-1');
              req.onsuccess = () => (open.result.close(), resolve(req.result));
            };
          }),
        DB_NAME,
      );
      const pkg = { version_format: 1, appareil_emetteur: 'NRV-00000000', genere_le: '', tables: { chambres_hotel: [{ ...local, prix_unitaire: 99000 }] }, tombstones: [] };
      await p.getByTestId('fichier-paquet-sync').setInputFiles({ name: 'paquet.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(pkg)) });
      await p.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' }).waitFor();
    },
  },
  {
    nom: 'équipe, conflit reporté',
    ouvrir: async (p) => {
      await p.getByRole('button', { name: 'Reporter' }).click();
      await p.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' }).waitFor({ state: 'detached' });
      await p.getByTestId('message-equipe').filter({ hasText: '1 conflit(s) à arbitrer.' }).waitFor();
    },
  },
  {
    nom: 'équipe, serveur Wi-Fi actif et invitation',
    capture: 'equipe-invitation',
    ouvrir: async (p) => {
      // Start is harmless when an earlier mode left the server running: it answers the same status.
      const badge = p.getByTestId('badge-serveur-wifi');
      if ((await badge.textContent()) === 'Serveur Wi-Fi arrêté') await p.getByTestId('btn-toggle-wifi').click();
      await badge.filter({ hasText: /^Actif · / }).waitFor();
      await p.getByLabel('Nom complet *').fill('Awa Diallo');
      await p.getByLabel('Identifiant *').fill('awa');
      await p.getByLabel('Mot de passe *').fill('secret1');
      await p.getByLabel('PIN (6 chiffres) *').fill('135790');
      await p.getByLabel('Confirmer le PIN *').fill('135790');
      await p.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
      await p.getByTestId('bloc-invitation').waitFor();
      // Revoked again, so that the lock screen further on still offers the owner first.
      await p.getByTestId('ecran-equipe').locator('tbody tr').filter({ hasText: 'awa' }).getByRole('button', { name: 'Révoquer', exact: true }).click();
      await p.getByTestId('ecran-equipe').locator('tbody tr').filter({ hasText: 'awa' }).getByRole('button', { name: 'Réactiver' }).waitFor();
    },
  },
  {
    nom: "rejoindre l'équipe",
    capture: 'rejoindre',
    ouvrir: async (p) => {
      const port = /:(\d+)$/.exec((await p.getByTestId('badge-serveur-wifi').textContent()) ?? '')![1];
      await p.goto(`http://127.0.0.1:${port}/rejoindre-equipe?invite=123456`);
      await p.getByTestId('ecran-rejoindre-equipe').waitFor();
    },
  },
  {
    nom: 'connexion collaborateur',
    ouvrir: async (p) => {
      await p.getByTestId('onglet-connexion-directe').click();
      await p.getByTestId('form-connexion-collaborateur').waitFor();
    },
  },
  {
    nom: "retour à l'appareil maître",
    ouvrir: async (p) => {
      await p.goto(served.url);
      await p.getByTestId('ecran-accueil').waitFor();
    },
  },
  { nom: 'à propos', ouvrir: async (p) => nav(p, 'goTo', 'apropos').then(() => p.getByTestId('ecran-apropos').waitFor()) },
  { nom: 'formation', ouvrir: async (p) => nav(p, 'goTo', 'formation').then(() => p.getByTestId('ecran-formation').waitFor()) },
  {
    nom: 'formation, évaluation',
    ouvrir: async (p) => {
      await p.getByTestId('evaluer-module1').click();
      await p.getByTestId('quiz-formation').waitFor();
    },
  },
  {
    nom: 'formation, aperçu du certificat',
    capture: 'certificat',
    ouvrir: async (p) => {
      for (const [i, q] of buildQuiz(MODULES[0]).entries()) {
        await p.getByRole('group', { name: `Question ${i + 1}/5 — ${q.enonce}` }).getByRole('radio', { name: q.options[q.bonne], exact: true }).check();
      }
      await p.getByTestId('soumettre-quiz-formation').click();
      await p.getByTestId('certificat-module1').click();
      await p.getByRole('dialog', { name: 'Titre officiel ORVELA' }).waitFor();
    },
  },
  { nom: 'aide', ouvrir: async (p) => escape(p).then(() => nav(p, 'goTo', 'aide')).then(() => p.getByTestId('ecran-aide').waitFor()) },
  {
    nom: 'aide, page de module',
    ouvrir: async (p) => {
      await p.getByTestId('aide-onglet-module2').click();
      await p.getByTestId('aide-module-module2').waitFor();
    },
  },
  {
    nom: 'planning des chambres',
    capture: 'planning',
    ouvrir: async (p, mode) => {
      await nav(p, 'goTo', 'planning');
      if (mode.phone) {
        await p.getByTestId('planning-telephone').waitFor();
        return;
      }
      // Back to the examples' weeks, so that bars of every kind are on screen.
      await p.getByTestId('planning-grille').waitFor();
      for (let i = 0; i < 4 && (await p.locator('.fd-bar').count()) < 5; i++) await p.getByTestId('planning-precedent').click();
    },
  },
  {
    nom: 'chiffres de la période',
    ouvrir: async (p) => {
      await nav(p, 'goTo', 'chiffres');
      await p.getByTestId('chiffres-du').fill('27/11/2026');
      await p.getByTestId('chiffres-au').fill('30/11/2026');
      await p.locator('.fd-chart').waitFor();
    },
  },
  {
    nom: 'clôture de caisse',
    capture: 'cloture',
    ouvrir: async (p) => {
      await nav(p, 'goTo', 'cloture');
      await p.getByTestId('cloture-jour').fill('28/11/2026');
      await p.getByTestId('cloture-compte').fill('90000');
      await p.getByTestId('cloture-ecart').waitFor();
    },
  },
  {
    nom: 'aperçu A4 de la clôture de caisse',
    capture: 'cloture-a4',
    ouvrir: async (p) => {
      await p.getByTestId('btn-apercu-cloture').click();
      await p.getByTestId('visualiseur-a4-interne').waitFor();
    },
  },
  {
    nom: 'chevauchement de réservation',
    ouvrir: async (p) => {
      await nav(p, 'openModule', 'module3');
      await p.getByTestId('ajouter-module3').click();
      const fields: [string, string][] = [
        ['numero_chambre', 'CH-101'], ['client_nom', 'M. Test'], ['telephone', '+242 06 600 00 02'], ['nb_personnes', '1'],
        ['montant_attendu', '18000'], ['montant_verse', '0'], ['date_arrivee', '29/11/2026'], ['date_depart', '30/11/2026'],
      ];
      for (const [k, v] of fields) await p.getByTestId(`champ-${k}`).fill(v);
      await p.getByTestId('bouton-enregistrer').click();
      await p.getByTestId('dialogue-chevauchement').waitFor();
    },
  },
  {
    nom: 'départ avec solde dû',
    ouvrir: async (p, mode) => {
      await p.getByTestId('dialogue-chevauchement').getByRole('button', { name: 'Modifier' }).click();
      await p.getByTestId('btn-retour-vue-module').click();
      await p.getByTestId('btn-abandonner-saisie').click();
      await nav(p, 'openModule', 'module2');
      await p.getByTestId('recherche-module2').fill('SEJ-NRV-103');
      await openRecordSheet(p, mode, 'module2');
      await p.getByTestId('btn-depart-sejour').click();
      await p.getByTestId('dialogue-folio').waitFor();
    },
  },
  {
    nom: 'fiche après le départ annulé',
    ouvrir: async (p) => {
      await p.getByTestId('dialogue-folio').getByRole('button', { name: 'Fermer' }).click();
      await p.getByTestId('btn-depart-sejour').waitFor();
    },
  },
  {
    nom: 'tiroir Modules',
    capture: 'tiroir-modules',
    seulement: 'phone',
    ouvrir: async (p) => {
      await p.getByTestId('btn-menu-modules').click();
      await p.getByTestId('tiroir-modules').waitFor();
    },
  },
  {
    nom: 'tiroir Plus',
    seulement: 'phone',
    ouvrir: async (p) => {
      await escape(p);
      await nav(p, 'goTo', 'accueil');
      await p.getByTestId('barre-inferieure').getByRole('button', { name: 'Plus' }).click();
      await p.getByTestId('tiroir-plus').waitFor();
    },
  },
  {
    nom: 'verrouillage',
    ouvrir: async (p) => {
      await escape(p);
      await p.getByRole('button', { name: 'Verrouiller la session' }).click();
      await p.getByLabel('Code PIN (6 chiffres) *').waitFor();
    },
  },
  {
    nom: 'verrouillage, PIN incorrect',
    capture: 'pin-incorrect',
    ouvrir: async (p) => {
      await p.getByLabel('Code PIN (6 chiffres) *').fill('000000');
      await p.getByRole('button', { name: "Déverrouiller l'application" }).click();
      await p.getByRole('alert').waitFor({ timeout: 30_000 });
    },
  },
];

/** A signed-in page per mode, kept for the checks after the axe run. */
const signedIn = new Map<string, Page>();

describe('axe-core, WCAG 2.1 A and AA', () => {
  test.each(MODES)('$nom: every screen, dialog and drawer', async (mode) => {
    const context = await newContext(mode);
    const page = await served.open(context);
    const failures: string[] = [];
    for (const step of STEPS) {
      if (step.seulement && step.seulement !== (mode.phone ? 'phone' : 'desktop')) continue;
      await step.ouvrir(page, mode);
      // Both themes really are under test.
      expect(await page.evaluate(() => document.documentElement.dataset.theme), step.nom).toBe(mode.theme);
      for (const line of await axeViolations(page)) failures.push(`${step.nom} : ${line}`);
      if (step.capture) await page.screenshot({ path: join(SCREENSHOT_DIR, `a11y-${step.capture}-${mode.nom.replace(' ', '-')}.png`) });
    }
    await page.getByLabel('Code PIN (6 chiffres) *').fill(PIN);
    await page.getByRole('button', { name: "Déverrouiller l'application" }).click();
    // Unlocking returns to the screen the lock was taken on; what follows starts from the dashboard.
    await page.getByRole('button', { name: 'Verrouiller la session' }).waitFor();
    await nav(page, 'goTo', 'accueil');
    await page.getByTestId('ecran-accueil').waitFor();
    signedIn.set(mode.nom, page);
    expect(failures, `violations en ${mode.nom} :\n${failures.join('\n')}`).toEqual([]);
  }, 300_000);
});

async function phonePage(): Promise<Page> {
  const known = signedIn.get('390x844 clair');
  if (known) return known;
  const mode = MODES.find((m) => m.nom === '390x844 clair')!;
  const page = await served.open(await newContext(mode));
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(PIN);
  await page.getByLabel('Confirmer le code PIN *').fill(PIN);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
  await page.getByRole('button', { name: 'Charger des exemples (5 modules)' }).click();
  await expect.poll(() => page.getByTestId('compte-module2').textContent()).not.toBe('0');
  signedIn.set(mode.nom, page);
  return page;
}

describe('at 390 px, what axe cannot see', () => {
  test.each([
    ['journal', 'ecran-journal', "Entrées du journal d'audit", 'Action'],
    ['equipe', 'ecran-equipe', "Comptes de l'équipe", 'Actions'],
  ])('the %s table scrolls sideways from the keyboard', async (screen, testId, name, lastHeader) => {
    const page = await phonePage();
    await nav(page, 'goTo', screen);
    const region = page.getByTestId(testId).getByRole('region', { name });
    await region.locator('tbody tr').first().waitFor();
    expect(await region.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
    // Tab reaches the region from the top of the page.
    await page.locator('body').focus();
    for (let i = 0; i < 40 && !(await region.evaluate((el) => el === document.activeElement)); i++) await page.keyboard.press('Tab');
    expect(await region.evaluate((el) => el === document.activeElement)).toBe(true);
    const header = region.getByRole('columnheader', { name: lastHeader, exact: true });
    const inView = () =>
      header.evaluate((th) => {
        const box = th.getBoundingClientRect();
        const wrap = th.closest('[role="region"]')!.getBoundingClientRect();
        return box.right <= wrap.right + 1;
      });
    expect(await inView()).toBe(false);
    for (let i = 0; i < 40 && !(await inView()); i++) await page.keyboard.press('ArrowRight');
    expect(await inView()).toBe(true);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `a11y-${screen}-390-fin.png`) });
  });

  test.each([
    ['Modules', 'btn-menu-modules', 'tiroir-modules'],
    ['Plus', null, 'tiroir-plus'],
  ])('the "%s" drawer is a modal dialog that takes, keeps and gives back the focus', async (label, buttonId, drawerId) => {
    const page = await phonePage();
    await nav(page, 'goTo', 'accueil');
    const button = buttonId ? page.getByTestId(buttonId) : page.getByTestId('barre-inferieure').getByRole('button', { name: label });
    // The accessible name carries the visible text ("Modules" is shown from 640 px on).
    expect(await button.evaluate((b) => b.getAttribute('aria-label') ?? b.textContent)).toContain(label);
    expect(await button.getAttribute('aria-expanded')).toBe('false');
    await button.focus();
    await page.keyboard.press('Enter');
    const drawer = page.getByTestId(drawerId);
    await drawer.waitFor();
    expect(await button.getAttribute('aria-expanded')).toBe('true');
    expect(await drawer.getAttribute('role')).toBe('dialog');
    expect(await drawer.getAttribute('aria-modal')).toBe('true');
    const focusInside = () => drawer.evaluate((d) => d.contains(document.activeElement));
    expect(await focusInside()).toBe(true);
    const items = await drawer.getByRole('button').count();
    for (let i = 0; i < items + 3; i++) {
      await page.keyboard.press('Tab');
      expect(await focusInside()).toBe(true);
    }
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Shift+Tab');
      expect(await focusInside()).toBe(true);
    }
    await page.screenshot({ path: join(SCREENSHOT_DIR, `a11y-${drawerId}-390.png`) });
    await page.keyboard.press('Escape');
    expect(await drawer.count()).toBe(0);
    // Polled: the focus moves when the drawer's clean-up runs; a failure shows where it went.
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-ouvre') ?? document.activeElement?.outerHTML.slice(0, 160) ?? 'aucun');
    await expect.poll(focused).toBe(drawerId);
    expect(await button.evaluate((b) => b === document.activeElement)).toBe(true);
    expect(await button.getAttribute('aria-expanded')).toBe('false');
  });

  test('header buttons, selection boxes, sort headers and the row menu are at least 44 × 44', async () => {
    const page = await phonePage();
    await nav(page, 'openModule', 'module2');
    const list = page.getByTestId('liste-module2');
    await list.locator('tbody tr[data-record-id]').first().waitFor();
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'a11y-liste-390.png') });
    const sizes = await page.evaluate(() => {
      const targets: { quoi: string; el: Element }[] = [];
      const add = (quoi: string, selector: string, pick: (el: Element) => Element = (el) => el) =>
        document.querySelectorAll(selector).forEach((el) => targets.push({ quoi, el: pick(el) }));
      add('bouton d’en-tête', '.nv-header button');
      add('case à cocher', '[data-testid="liste-module2"] input[type="checkbox"]', (el) => el.closest('label') ?? el);
      add('tri', '[data-testid="liste-module2"] th button');
      add('⋮', '[data-testid="liste-module2"] [data-testid="btn-actions-ligne-module2"]');
      return targets
        .map(({ quoi, el }) => ({ quoi, box: el.getBoundingClientRect(), label: el.getAttribute('aria-label') ?? el.textContent }))
        .filter((t) => t.box.width > 0 && t.box.height > 0)
        .map((t) => ({ quoi: t.quoi, label: t.label, w: Math.round(t.box.width), h: Math.round(t.box.height) }));
    });
    for (const kind of ['bouton d’en-tête', 'case à cocher', 'tri', '⋮']) expect(sizes.some((s) => s.quoi === kind), kind).toBe(true);
    expect(sizes.filter((s) => s.w < 44 || s.h < 44)).toEqual([]);
  });
});
