#!/usr/bin/env bash
# Record store in Chromium: write path vs plain puts, table load + sort vs plain getAll (same run, same records).
set -uo pipefail
cd "$(dirname "$0")/.."
out=$(npx vitest run --config bench/store.vitest.config.ts 2>&1 | sed 's/\x1b\[[0-9;]*m//g')
status=${PIPESTATUS[0]}
figures=$(printf '%s\n' "$out" | grep -E '^store: ')
if [ $status -ne 0 ] || [ -z "$figures" ]; then
  printf '%s\n' "$out"
  exit 1
fi
printf '%s\n' "$figures"
