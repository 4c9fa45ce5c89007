// Table-level restore of a decrypted backup payload: all tables, the identity, the closed cash
// days and the journal entry in one transaction (see bulk.ts), so a failure part way changes nothing.
export { restoreAllTables as restoreTables, type RestoreResult } from './bulk';
