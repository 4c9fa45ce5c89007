import { expect, test } from 'vitest';
import { journalTime, verificationText } from './JournalScreen';

test.each([
  ['2026-11-29T14:15:07.123Z', '2026-11-29 14:15:07'],
  ['2026-01-02T03:04:05Z', '2026-01-02 03:04:05'],
])('journalTime(%s)', (iso, shown) => expect(journalTime(iso)).toBe(shown));

test.each([
  [{ intact: true, total: 0 }, 'Chaîne SHA-256 intacte (0 entrées).'],
  [{ intact: true, total: 12 }, 'Chaîne SHA-256 intacte (12 entrées).'],
  [{ intact: false, total: 12, anomalieIndex: 3 }, "Anomalie détectée à l'index 3."],
])('verificationText %#', (r, text) => expect(verificationText(r)).toBe(text));
