// The product itself: one name, one version, one package identifier for every screen, file,
// backup, database name and snapshot that states them.
export const PRODUCT_NAME = 'ORVELA Norvane';
export const PRODUCT_VERSION = '1.0.1';
export const PACKAGE_ID = 'com.orvela.norvane';
/** The short code in certificate references. */
export const PRODUCT_CODE = 'NRV';
