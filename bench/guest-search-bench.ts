// Returning guests: the register searched as a name, a phone number and an ID number are typed,
// one keystroke at a time, over 20 000 stays (about 6 000 guests, some coming back many times).
// Times the slowest keystroke and the median, the index built once per table read, against the
// peer a plain search would be (every stay's text folded again at every keystroke). Node's V8, the
// engine of the Chromium the UI runs in. Prints figures; asserts no timing.
import { expect, test } from 'vitest';
import type { ModuleRecord } from '../ui/domain/types';
import { foldText, guestIndex, phoneKey, searchGuests } from '../ui/frontdesk/folio/guests';

const STAYS = 20_000;
const GUESTS = 6_000;
const NAMES = ['Ndinga', 'Okemba', 'Mabiala', 'Ibara', 'Moukoko', 'Bemba', 'Nkounkou', 'Samba', 'Loemba', 'Massamba', 'Tchicaya', 'Malonga'];
const FIRST = ['Éloïse', 'Jean', 'Aurore', 'Fabrice', 'Grâce', 'Hervé', 'Prisca', 'Rodrigue', 'Sylvie', 'Ulrich'];

function register(): ModuleRecord[] {
  const out: ModuleRecord[] = [];
  for (let i = 0; i < STAYS; i++) {
    const g = (i * 7919) % GUESTS;
    const day = 1 + (i % 28);
    const month = 1 + (Math.floor(i / 28) % 12);
    out.push({
      id: `s${i}`,
      est_formation: false,
      client_nom: `${g % 2 ? 'M.' : 'Mme'} ${FIRST[g % FIRST.length]} ${NAMES[g % NAMES.length]}-${g}`,
      telephone: `+242 06 ${String(100 + (g % 900))} ${String(g % 100).padStart(2, '0')} ${String((g * 13) % 100).padStart(2, '0')}`,
      piece_identite: `CNI-CG-${String(1_000_000 + g * 37)}`,
      date_arrivee: `${String(day).padStart(2, '0')}/${String(month).padStart(2, '0')}/${2024 + (i % 3)}`,
      numero_chambre: `CH-${100 + (i % 15)}`,
      observations: i % 500 === 0 ? 'Client à signaler' : '',
    } as unknown as ModuleRecord);
  }
  return out;
}

/** The peer: the same matching, with every stay's text folded again at each keystroke. */
function plainSearch(stays: readonly ModuleRecord[], query: string): number {
  const q = foldText(query);
  const digits = phoneKey(query);
  let n = 0;
  for (const s of stays) if (foldText(s.client_nom).includes(q) || foldText(s.piece_identite).includes(q) || (digits.length >= 3 && phoneKey(s.telephone).includes(digits))) n++;
  return n;
}

function keystrokes(text: string): string[] {
  return Array.from({ length: text.length }, (_, i) => text.slice(0, i + 1));
}

function time(fn: () => void): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

test('guest search over 20 000 stays', () => {
  const stays = register();
  const typed = [...keystrokes('Mabiala-4'), ...keystrokes('06 123'), ...keystrokes('CNI-CG-10370')];
  // Warm-up, as a desk that has typed before.
  for (const q of typed) searchGuests(guestIndex(register()), q);
  const buildMs = time(() => guestIndex(stays));
  const index = guestIndex(stays);
  const ours = typed.map((q) => time(() => searchGuests(index, q)));
  const peer = typed.map((q) => time(() => plainSearch(stays, q)));
  const ms = (x: number) => `${x.toFixed(2)} ms`;
  console.log(
    `guest-search: ${STAYS} stays, ${typed.length} keystrokes: slowest ${ms(Math.max(...ours))}, median ${ms(median(ours))} (aim < 50 ms) | index built once per table read: ${ms(buildMs)} | ` +
      `plain search folding every stay per keystroke: slowest ${ms(Math.max(...peer))}, median ${ms(median(peer))} | ratio ${(median(peer) / median(ours)).toFixed(1)}x`,
  );
  expect(searchGuests(index, 'Mabiala-4').length).toBeGreaterThan(0);
}, 120_000);
