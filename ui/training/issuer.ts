// The issuer of certificates and diplomas: a fixed organisation of the product, never the hotel.
import { PRODUCT_NAME, PRODUCT_VERSION } from '../domain/product';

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

export const APPLICATION = { nom: PRODUCT_NAME, version: PRODUCT_VERSION } as const;
