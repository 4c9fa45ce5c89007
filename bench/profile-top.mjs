#!/usr/bin/env node
// Summarises a .cpuprofile written by a bench run with BENCH_PROFILE: the functions with the
// most self time and the most total time (time with their callees), in milliseconds.
// Usage: node bench/profile-top.mjs file.cpuprofile [rows]
import { readFileSync } from 'node:fs';

const [file, rowsArg] = process.argv.slice(2);
if (!file) {
  console.error('usage: node bench/profile-top.mjs file.cpuprofile [rows]');
  process.exit(2);
}
const rows = Number(rowsArg ?? 25);
const p = JSON.parse(readFileSync(file, 'utf8'));
const byId = new Map(p.nodes.map((n) => [n.id, n]));
const parent = new Map();
for (const n of p.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
const self = new Map();
p.samples.forEach((id, i) => self.set(id, (self.get(id) ?? 0) + (p.timeDeltas[i] ?? 0) / 1000));
const label = (n) => {
  const f = n.callFrame;
  const url = f.url.replace(/^.*\/(node_modules\/\.vite\/deps|ui|tests|node_modules)\//, '$1/').replace(/\?.*$/, '');
  return `${f.functionName || '(anonymous)'} ${url}:${f.lineNumber + 1}`;
};
const selfBy = new Map();
const totalBy = new Map();
for (const [id, ms] of self) {
  const own = label(byId.get(id));
  selfBy.set(own, (selfBy.get(own) ?? 0) + ms);
  // Total: once per distinct frame on the stack, so recursion is not counted twice.
  const seen = new Set();
  for (let at = id; at !== undefined; at = parent.get(at)) {
    const l = label(byId.get(at));
    if (seen.has(l)) continue;
    seen.add(l);
    totalBy.set(l, (totalBy.get(l) ?? 0) + ms);
  }
}
const wall = (p.endTime - p.startTime) / 1000;
const top = (m) => [...m].sort((a, b) => b[1] - a[1]).slice(0, rows).map(([l, ms]) => `${ms.toFixed(1).padStart(9)}  ${l}`).join('\n');
console.log(`${file}: ${wall.toFixed(0)} ms recorded\n-- self --\n${top(selfBy)}\n-- total --\n${top(totalBy)}`);
