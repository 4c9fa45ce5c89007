#!/usr/bin/env bash
# A phone's first join on three years of a hotel in Chromium at 4x CPU slow-down, against the same
# join at full CPU (bench/collab-join-bench.ts): the bench server serves the built UI (DIST_DIR,
# default dist/) and the three-year snapshot to http://hotel.test:<port>.
set -uo pipefail
cd "$(dirname "$0")/.."
source bench/vitest_bench.bash
BUILD_DIR="${BUILD_DIR:-build}"
DIST_DIR="${DIST_DIR:-dist}"
cmake --build "$BUILD_DIR" -j 2 --target collab_bench_server >/dev/null || exit 1
TMP="$(mktemp -d)"
SERVER_PID=""
trap '[ -z "$SERVER_PID" ] || kill "$SERVER_PID" 2>/dev/null; rm -rf "$TMP"' EXIT
export JOIN_PIN=135790 JOIN_PASSWORD=secret1
salt="$(node -e 'console.log(require("crypto").randomBytes(16).toString("hex"))')"
digest() { node -e 'const c = require("crypto"); console.log(c.pbkdf2Sync(process.argv[1], Buffer.from(process.argv[2], "hex"), 600000, 32, "sha256").toString("hex"))' "$1" "$salt"; }
"$BUILD_DIR/host/collab/collab_bench_server" --port 47960 --years --site "$DIST_DIR" --extra-host hotel.test --salt "$salt" \
  --pin-hash "$(digest "$JOIN_PIN")" --password-hash "$(digest "$JOIN_PASSWORD")" --state-dir "$TMP/state" \
  >"$TMP/server.out" 2>"$TMP/server.err" &
SERVER_PID=$!
for _ in $(seq 1 600); do grep -q '^TOKEN ' "$TMP/server.out" 2>/dev/null && break; sleep 0.1; done
JOIN_PORT="$(awk '$1 == "PORT" {print $2}' "$TMP/server.out")"
[ -n "$JOIN_PORT" ] || { cat "$TMP/server.err"; exit 1; }
export JOIN_PORT
echo "join: load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
run_vitest_bench bench/collab-join.vitest.config.ts join
