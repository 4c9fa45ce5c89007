#!/usr/bin/env bash
# Backup export and restore and a sync package import of 10 000 records in Chromium, each against
# one plain IndexedDB transaction writing the same records (same run); key derivation apart.
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/exchange.vitest.config.ts exchange
