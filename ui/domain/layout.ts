// Form layout: width profiles, rows and percentages, labels, phone pairs and column headers.
export * from './layout/profiles';
export * from './layout/labels';
export * from './layout/form';
