export { DB_NAME, DB_VERSION, openDb, closeDb, TABLE_COMPTES, TABLE_PARAMETRES, TABLE_JOURNAL, TABLE_META, TABLE_FORMATION } from './db';
export { upsertRecord, deleteRecords, readTable, readRecord } from './records';
export { readTombstones, mergeTombstones, applyReceivedTombstones, TOMBSTONES_KEY, TOMBSTONE_LIMIT } from './tombstones';
export { loadTable, cachedTable, onTableChange, recordWrites, recordTableReplaced, type TableChange } from './tableCache';
export { loadExamples, eraseExamples } from './examples';
export { restoreTables, type RestoreResult } from './restore';
export { appendJournal, verifyJournal, readNewestJournal } from './journal';
export { readParametre, writeParametre, readMeta, writeMeta } from './keyed';
