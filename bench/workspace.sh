#!/usr/bin/env bash
# Module workspace in Chromium with 10 000 records: open time and search keystroke latency.
set -uo pipefail
cd "$(dirname "$0")/.."
out=$(npx vitest run --config bench/workspace.vitest.config.ts 2>&1 | sed 's/\x1b\[[0-9;]*m//g')
status=${PIPESTATUS[0]}
figures=$(printf '%s\n' "$out" | grep -E '^workspace: ')
if [ $status -ne 0 ] || [ -z "$figures" ]; then
  printf '%s\n' "$out"
  exit 1
fi
printf '%s\n' "$figures"
