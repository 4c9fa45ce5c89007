// The invitation message sent to a collaborator, and the check of a code typed on the principal
// device by the owner (for a collaborator who cannot open the link).
import { joinLink, type Invitation } from '../access/invitations';

function twoDigits(n: number): string {
  return String(n).padStart(2, '0');
}

/** Local time, hours and minutes on two digits ("14:05"). */
export function localHourMinute(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return `${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}

/** Local time, hours, minutes and seconds on two digits ("14:05:09"). */
export function localTimeOfDay(ms: number | undefined): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '';
  const d = new Date(ms);
  return `${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}:${twoDigits(d.getSeconds())}`;
}

export function invitationMessage(inv: Invitation, opts: { productName: string; networkName: string; ownerName: string }): string {
  const network = opts.networkName.trim() || 'le réseau Wi-Fi de l\'équipe';
  return [
    "*ORVELA | Invitation à rejoindre l'équipe*",
    '',
    `Bonjour *${inv.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${opts.productName}* est prêt.`,
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${network}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    inv.lien_local,
    `Code d'invitation : *${inv.code}*`,
    `Valable jusqu'à *${localHourMinute(inv.expire_le)}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${inv.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${opts.ownerName}.`,
  ].join('\n');
}

export type CodeCheck = { ok: true; code: string; invitation: Invitation; list: Invitation[] } | { ok: false; message: string };

/** Decides a typed code against the list; on success returns the list with that code consumed. */
export function checkInvitationCode(typed: string, list: readonly Invitation[], now: number = Date.now()): CodeCheck {
  const code = typed.trim();
  if (!/^\d{6}$/.test(code)) return { ok: false, message: "Saisissez le code d'invitation à 6 chiffres." };
  const invitation = list.find((i) => i.code === code);
  if (!invitation) return { ok: false, message: "Aucun code d'invitation correspondant trouvé sur cet appareil maître." };
  if (invitation.statut === 'annulee') return { ok: false, message: 'Cette invitation a été annulée.' };
  if (invitation.statut === 'consommee') return { ok: false, message: 'Cette invitation a déjà été utilisée.' };
  const expires = Date.parse(invitation.expire_le);
  if (Number.isFinite(expires) && now > expires) {
    return { ok: false, message: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.' };
  }
  const updated = list.map((i) => (i.code === code ? { ...i, statut: 'consommee' } : i));
  return { ok: true, code, invitation, list: updated };
}

export function codeValidatedMessage(inv: Invitation): string {
  return `Invitation ${inv.code} vérifiée et validée pour ${inv.nom_complet} (${inv.identifiant}). Ce collaborateur peut se connecter.`;
}

export const NOT_SHARED_YET =
  "Activez le partage Wi-Fi local ci-dessus pour partager cette invitation : le lien, le QR Code et le message WhatsApp donneront alors l'adresse de cet ordinateur sur le Wi-Fi de l'hôtel.";

/**
 * The invitation as it may be shared: while the server runs, its link is on the server's address
 * (whatever address it was made with: before sharing started, the only one known was this
 * computer's own, which no phone can reach); while it is stopped, there is nothing to share yet.
 */
export function shareableInvitation(inv: Invitation, server: { actif: boolean; url_base: string }): Invitation | null {
  if (!server.actif || !server.url_base) return null;
  const lien_local = joinLink(server.url_base, inv.code);
  return lien_local === inv.lien_local ? inv : { ...inv, lien_local };
}
