// Field values: dates, amounts, numbers and the checks before saving.
export * from './dates';
export * from './amounts';
export * from './numbers';
export * from './checks';
