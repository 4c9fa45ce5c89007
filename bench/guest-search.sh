#!/usr/bin/env bash
# Returning guests: search by name, phone or ID over 20 000 stays, per keystroke.
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/guest-search.vitest.config.ts guest-search
