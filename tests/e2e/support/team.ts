// The steps that put a hotel and its team in place, as a user takes them: the owner's first-run
// account, a collaborator and its invitation on the team screen, and a phone's first sign-in on
// the join screen. Each step only acts and waits; what a test checks stays in the test.
import type { Page } from 'playwright-core';

/** The owner's account from the set-up wizard (with the hotel's name when given). */
export async function createOwner(page: Page, pin: string, hotelName?: string): Promise<void> {
  if (hotelName !== undefined) await page.getByLabel('Nom de votre hôtel').fill(hotelName);
  await page.getByLabel('Code PIN personnel (6 chiffres) *').fill(pin);
  await page.getByLabel('Confirmer le code PIN *').fill(pin);
  await page.getByRole('button', { name: 'Créer le compte et démarrer' }).click();
}

export interface Collaborator {
  nom: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  /** Left as the form's default when absent. */
  role?: string;
}

/** Fills the team screen's form and creates the collaborator; returns the invitation's code. */
export async function inviteCollaborator(owner: Page, c: Collaborator): Promise<string> {
  await owner.getByLabel('Nom complet *').fill(c.nom);
  await owner.getByLabel('Identifiant *').fill(c.identifiant);
  await owner.getByLabel('Mot de passe *').fill(c.motDePasse);
  await owner.getByLabel('PIN (6 chiffres) *').fill(c.pin);
  await owner.getByLabel('Confirmer le PIN *').fill(c.pin);
  if (c.role) await owner.getByLabel('Rôle').selectOption(c.role);
  await owner.getByRole('button', { name: 'Créer collaborateur & invitation 15 min' }).click();
  return (await owner.getByTestId('code-invitation-genere').textContent()) ?? '';
}

/** The server's port, from the team screen's badge once it says the server is running. */
export async function serverPort(owner: Page): Promise<number> {
  const badge = owner.getByTestId('badge-serveur-wifi');
  await badge.filter({ hasText: /^Actif · http:\/\/[\d.]+:\d+$/ }).waitFor({ timeout: 20_000 });
  return Number(/:(\d+)$/.exec((await badge.textContent()) ?? '')![1]);
}

/**
 * On the join screen: checks the invitation, then types the initial password and PIN and the
 * chosen ones; the sign-in button is left to the test (some change the network first).
 */
export async function fillFirstAccess(
  phone: Page,
  initial: { motDePasse: string; pin: string },
  chosen: { motDePasse: string; pin: string },
): Promise<void> {
  await phone.getByTestId('btn-verifier-invitation-wifi').click();
  await phone.getByTestId('bloc-personnalisation-premier-acces').waitFor();
  await phone.getByTestId('wifi-login-mdp').fill(initial.motDePasse);
  await phone.getByTestId('wifi-login-pin').fill(initial.pin);
  await phone.getByTestId('wifi-new-mdp').fill(chosen.motDePasse);
  await phone.getByTestId('wifi-new-mdp-confirm').fill(chosen.motDePasse);
  await phone.getByTestId('wifi-new-pin').fill(chosen.pin);
  await phone.getByTestId('wifi-new-pin-confirm').fill(chosen.pin);
}

/** Signs in from the join screen and waits for the collaborator's banner. */
export async function signInPhone(phone: Page): Promise<void> {
  await phone.getByTestId('btn-connexion-collaborateur-wifi').click();
  await phone.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
}
