import { beforeEach, expect, test } from 'vitest';
import { readRecord, upsertRecord } from '../store/records';
import { readKeptConflicts } from '../store/conflictsStore';
import { applyPulledChange } from '../store/source';
import { freshDatabase, rawJournal } from '../store/testing';
import { ConflictMoved, resolveConflict } from './resolve';

beforeEach(freshDatabase);

test('a phone change refused by the version check: settled once, and shown again when the record moved meanwhile', async () => {
  await upsertRecord('sejours_passages', { id: 's1', client_nom: 'Mme A' }, 'proprietaire');
  await upsertRecord('sejours_passages', { id: 's1', client_nom: 'Mme B' }, 'proprietaire');
  expect(await applyPulledChange({ op_uuid: 'p1', type: 'upsert', table: 'sejours_passages', record: { id: 's1', client_nom: 'Mme Téléphone' }, base_version: 1, utilisateur: 'awa' })).toBe('conflit');
  const [kept] = await readKeptConflicts();
  // The owner edits once more before choosing: the choice is not applied over that edit.
  await upsertRecord('sejours_passages', { id: 's1', client_nom: 'Mme C' }, 'proprietaire');
  const moved = await resolveConflict(kept, 'distant', 'proprietaire').catch((e: unknown) => e);
  expect(moved).toBeInstanceOf(ConflictMoved);
  const refreshed = (moved as ConflictMoved).refreshed;
  expect(refreshed.local).toMatchObject({ client_nom: 'Mme C', version_enregistrement: 3 });
  expect((await readRecord('sejours_passages', 's1'))?.client_nom).toBe('Mme C');
  // Against the row as it is now, the phone's copy is kept above both versions and the conflict leaves the store.
  await resolveConflict(refreshed, 'distant', 'proprietaire');
  expect(await readRecord('sejours_passages', 's1')).toMatchObject({ client_nom: 'Mme Téléphone', version_enregistrement: 4 });
  expect(await readKeptConflicts()).toEqual([]);
  expect((await rawJournal()).at(-1)).toMatchObject({ action: 'CONFLIT_RESOLU_DISTANT', cible: 'sejours_passages:s1' });
});
