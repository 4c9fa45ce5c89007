#!/usr/bin/env bash
# Three years of a hotel (60 000 cash movements, 20 000 stays) in Chromium: first open against a
# plain getAll, reopen, save to list updated, store write to list updated, search keystrokes
# (SCALE_ROUNDS, default 3, timed rounds of each).
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/scale.vitest.config.ts scale
