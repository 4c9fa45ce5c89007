# Shared by bench/collab.sh and bench/collab_load.sh (sourced, not run on its own).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR="${BUILD_DIR:-build}"
SERVER_BIN="$BUILD_DIR/host/collab/collab_bench_server"
if [ ! -x "$SERVER_BIN" ]; then
  cmake --build "$BUILD_DIR" -j 2 --target collab_bench_server >/dev/null
fi
TMP="$(mktemp -d)"
SERVER_PID=""
NGINX_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT

# start_collab <records> [more options of the bench server]: sets COLLAB_PORT, COLLAB_TOKEN and
# COLLAB_TOKENS (every session's, comma-separated). COLLAB_FD_LIMIT, when set, caps the server's
# open files.
start_collab() {
  (
    [ -z "${COLLAB_FD_LIMIT:-}" ] || ulimit -n "$COLLAB_FD_LIMIT"
    exec "$SERVER_BIN" --port 0 --records "$1" --state-dir "$TMP/state" "${@:2}"
  ) >"$TMP/server.out" 2>"$TMP/server.err" &
  SERVER_PID=$!
  for _ in $(seq 1 600); do
    grep -q '^TOKEN ' "$TMP/server.out" 2>/dev/null && break
    sleep 0.1
  done
  COLLAB_PORT="$(awk '/^PORT/ {print $2}' "$TMP/server.out")"
  COLLAB_TOKEN="$(awk '$1 == "TOKEN" {print $2}' "$TMP/server.out")"
  COLLAB_TOKENS="$(awk '$1 == "TOKENS" {$1 = ""; sub(/^ /, ""); gsub(/ /, ","); print}' "$TMP/server.out")"
  [ -n "$COLLAB_PORT" ] || { cat "$TMP/server.err"; exit 1; }
}

# stop_collab: ends the server started last.
stop_collab() {
  kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

# rss_kib <pid>: resident memory now, in KiB.
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# raw_body <port> <request text>: the body of the answer, over bash's /dev/tcp.
raw_body() {
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf '%b' "$2" >&3
  local answer
  answer="$(cat <&3)"
  exec 3<&-
  printf '%s' "${answer#*$'\r\n\r\n'}"
}

# wrk_figures <wrk args...>: prints "<req/s> <p99 in ms>".
wrk_figures() {
  local out
  out="$(wrk --latency "$@")"
  local rps p99
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  if grep -q 'Non-2xx' <<<"$out"; then echo "warning: non-2xx answers: $(grep Non-2xx <<<"$out")" >&2; fi
  printf '%s %s\n' "$rps" "$(to_ms "$p99")"
}

to_ms() {
  local v="$1"
  case "$v" in
    *us) awk -v x="${v%us}" 'BEGIN {printf "%.2f", x / 1000}' ;;
    *ms) awk -v x="${v%ms}" 'BEGIN {printf "%.2f", x}' ;;
    *s) awk -v x="${v%s}" 'BEGIN {printf "%.2f", x * 1000}' ;;
    *) echo "?" ;;
  esac
}
