// The store's record source is the only writer of module tables: outside ui/store, no module
// imports the store's table-writing files, nor opens a transaction of its own on a module table.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { expect, test } from 'vitest';
import { MODULE_TABLES } from '../domain/catalogue';

const UI = join(__dirname, '..');
/** Files that write module tables (or hand out their raw rows); only the door may import them. */
const WRITERS = ['records', 'bulk', 'tableCache', 'examples', 'restore', 'tombstones', 'appliedOps', 'index'];
/** Read-only names of those files that others may still use. */
const READS_ALLOWED: Record<string, readonly string[]> = { tombstones: ['readTombstones', 'TOMBSTONES_KEY', 'TOMBSTONE_LIMIT'] };

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/** What a file outside the store does that only the store may do. */
export function doorBreaches(path: string, text: string): string[] {
  const out: string[] = [];
  const imports = text.matchAll(/import\s+(?:type\s+)?\{([^}]*)\}\s+from\s+'[./]*\/?store\/([A-Za-z]+)'/g);
  for (const [, names, file] of imports) {
    if (!WRITERS.includes(file)) continue;
    const allowed = READS_ALLOWED[file] ?? [];
    const used = names.split(',').map((n) => n.trim().replace(/^type\s+/, '').split(/\s+as\s+/)[0]).filter(Boolean);
    for (const n of used) if (!allowed.includes(n)) out.push(`${path}: ${n} from store/${file}`);
  }
  for (const t of MODULE_TABLES) {
    if (new RegExp(`(withTx|transaction|objectStore)\\([^)]*\\b${t}\\b`).test(text)) out.push(`${path}: opens ${t} directly`);
  }
  if (/from\s+'idb'/.test(text)) out.push(`${path}: uses IndexedDB directly`);
  return out;
}

test('nothing outside the store writes a module table', () => {
  const breaches = sources(UI)
    .filter((p) => !relative(UI, p).startsWith('store'))
    .flatMap((p) => doorBreaches(relative(UI, p), readFileSync(p, 'utf8')));
  expect(breaches).toEqual([]);
});

test.each([
  ["import { upsertRecord } from '../store/records';", 1],
  ["import { mergeReceived, readModuleTables } from '../store/bulk';", 2],
  ["import { readTombstones } from '../store/tombstones';", 0],
  ["import { saveRecord } from '../store/source';", 0],
  ["await withTx(['sejours_passages'], 'readwrite', body);", 1],
  ["import { openDB } from 'idb';", 1],
])('the check sees %s', (line, breaches) => {
  expect(doorBreaches('x.ts', line)).toHaveLength(breaches);
});
