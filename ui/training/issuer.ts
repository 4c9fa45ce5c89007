// The issuer of certificates and diplomas: a fixed organisation of the product, never the hotel.
import { APP_NAME, APP_VERSION } from '../shell/Chrome';

export const ISSUER = {
  nom: 'ORVELA',
  slogan: 'Logiciels hôteliers hors ligne',
  /** Fictitious number: the product has no real support line yet. */
  whatsapp: '+242 06 000 00 00',
  signataireTitre: 'Directeur de la formation',
  signataireNom: 'Mavoungou K. Ndinga',
  ville: 'Brazzaville',
  /** The logo drawn for the product (see images/draw-issuer-images.mjs), served from the built files. */
  logo: './medias/logos/orvela-emetteur.png',
} as const;

export const PRODUCT_CODE = 'NRV';
export const APPLICATION = { nom: APP_NAME, version: APP_VERSION } as const;
