#!/usr/bin/env bash
# Room board in Chromium with 200 rooms and 5 000 stays and reservations: first render, 60 days,
# and the move to the next week.
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/frontdesk.vitest.config.ts frontdesk
