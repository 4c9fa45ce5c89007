#!/usr/bin/env bash
# Module workspace in Chromium with 10 000 records: open time and search keystroke latency.
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/workspace.vitest.config.ts workspace
