#!/usr/bin/env bash
# Collaborator sign-in digest on an insecure page (worker, warm and cold) against WebCrypto on a secure page, same run.
set -uo pipefail
source "$(dirname "$0")/vitest_bench.bash"
run_vitest_bench bench/collab-signin.vitest.config.ts collab-signin
