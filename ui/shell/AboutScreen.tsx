import { PRODUCT_NAME, PRODUCT_VERSION } from '../domain/product';

export const PRODUCT_DESCRIPTION =
  "ORVELA Norvane : Gestion complète hors ligne pour petit hôtel urbain (5 à 15 chambres) et maison d'hôtes — gestion des chambres et tarifs (nuitée et passage), registre numérique des clients et séjours, réservations et arrhes, rotations ménage et linge, extras bar et caisse de réception jour/nuit.";

export function AboutScreen() {
  return (
    <section class="nv-card nv-about" data-testid="ecran-apropos">
      <img src="./favicon.svg" alt={`Logo HDR ${PRODUCT_NAME}`} />
      <h2 class="nv-screen-title">À propos — {PRODUCT_NAME}</h2>
      <p class="nv-muted" style={{ margin: 0 }}>
        Version publique {PRODUCT_VERSION}
      </p>
      <p style={{ margin: 0, lineHeight: 1.5 }}>{PRODUCT_DESCRIPTION}</p>
    </section>
  );
}

/** A screen whose content comes later: its title only. */
export function TitleOnlyScreen(props: { title: string; testId: string }) {
  return (
    <section class="nv-card" data-testid={props.testId}>
      <h2 class="nv-screen-title">{props.title}</h2>
    </section>
  );
}
