#!/usr/bin/env bash
# Documents in Chromium: a 1 000-row list PDF and a 1 000-row CSV import, each against a peer.
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/documents.vitest.config.ts documents
