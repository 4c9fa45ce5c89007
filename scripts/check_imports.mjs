#!/usr/bin/env node
// The UI's dependency rule, checked on every import of ui/:
//   domain  <-  platform, kit  <-  store  <-  access, documents  <-  features  <-  shell  <-  main.tsx
// A folder imports only from folders of a lower layer (and from itself): domain, pure, imports
// none of the others; platform and kit may read it (the product's name, say). The features
// (workspace, frontdesk, collab, exchange, training) never import one another: the shell
// composes them. Prints every offending import and exits 1 when there is one.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const ui = join(root, 'ui');

const LAYER = {
  domain: 0,
  platform: 1, kit: 1,
  store: 2,
  access: 3, documents: 3,
  workspace: 4, frontdesk: 4, collab: 4, exchange: 4, training: 4,
  shell: 5,
  'main.tsx': 6,
};

function walk(dir, out) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, out);
    else if (/\.(ts|tsx|mts)$/.test(name) && !name.endsWith('.d.ts')) out.push(path);
  }
  return out;
}

// Tests may reach across folders to build their fixtures; the rule is about the product's code.
const isTest = (path) => /\.test\.tsx?$/.test(path);

/** The top folder of ui/ a path belongs to (or 'main.tsx'), undefined outside ui/. */
function folderOf(path) {
  const rel = relative(ui, path);
  if (rel.startsWith('..')) return undefined;
  return rel.split(sep)[0];
}

// Static imports, `export … from`, side-effect imports, dynamic import() and
// `new URL('…', import.meta.url)` worker entries; comments are stripped first.
const SPECIFIER = /(?:\bimport\s+(?:type\s+)?(?:[\w*{}\s,$]+?\s+from\s+)?|\bexport\s+(?:type\s+)?(?:\*(?:\s+as\s+\w+)?|\{[^}]*\})\s+from\s+|\bimport\s*\(\s*|\bnew\s+URL\s*\(\s*)(['"])([^'"]+)\1/g;

function stripComments(text) {
  // Newlines kept so that line numbers stay right.
  return text.replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, ' ')).replace(/(^|[^:'"\\])\/\/.*$/gm, '$1');
}

export function violations(files = walk(ui, [])) {
  const found = [];
  for (const file of files) {
    if (isTest(file)) continue;
    const from = folderOf(file);
    if (!(from in LAYER)) continue;
    const text = stripComments(readFileSync(file, 'utf8'));
    for (const m of text.matchAll(SPECIFIER)) {
      const specifier = m[2];
      if (!specifier.startsWith('.')) continue;
      const to = folderOf(resolve(dirname(file), specifier));
      if (to === undefined || to === from || !(to in LAYER)) continue;
      const upward = LAYER[to] >= LAYER[from];
      if (upward) {
        const line = text.slice(0, m.index).split('\n').length;
        found.push({ file: relative(root, file), line, from, to, specifier });
      }
    }
  }
  return found;
}

const isMain = process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (isMain) {
  const found = violations(walk(ui, []));
  if (found.length === 0) {
    console.log('Règle des dépendances de ui/ : respectée.');
    process.exit(0);
  }
  const perEdge = new Map();
  for (const v of found) {
    const edge = `${v.from} -> ${v.to}`;
    perEdge.set(edge, (perEdge.get(edge) ?? 0) + 1);
  }
  for (const v of found) console.error(`${v.file}:${v.line}: ${v.from} -> ${v.to} ('${v.specifier}')`);
  console.error('\nPar lien :');
  for (const [edge, n] of [...perEdge].sort()) console.error(`  ${edge}: ${n}`);
  console.error(
    `\n${found.length} import(s) contre la règle : domain <- platform, kit <- store <- access, documents ` +
      '<- workspace, frontdesk, collab, exchange, training (entre eux : jamais) <- shell <- main.tsx',
  );
  process.exit(1);
}
