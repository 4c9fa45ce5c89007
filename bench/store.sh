#!/usr/bin/env bash
# Record store in Chromium: write path vs plain puts, table load + sort vs plain getAll (same run, same records).
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/store.vitest.config.ts store
