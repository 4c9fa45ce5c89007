#!/usr/bin/env bash
# Three years of a hotel (60 000 cash movements, 20 000 stays): what a phone pays to stay current
# and what the owner pays to publish one change (bench/collab_years.cpp); then the server's
# resident memory with that snapshot loaded and 3 phones following it for PHONES_SECONDS (default
# 30): each loads the whole snapshot once, then asks ?depuis=<revision> every second while the
# owner publishes one changed record every 2 s.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" -j 2 --target collab_years_bench collab_bench_server >/dev/null
TMP="$(mktemp -d)"
SERVER_PID=""
trap '[ -z "$SERVER_PID" ] || kill "$SERVER_PID" 2>/dev/null; rm -rf "$TMP"' EXIT
echo "years: load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD_DIR/host/collab/collab_years_bench" "$TMP/years"

PHONES_SECONDS="${PHONES_SECONDS:-30}"
"$BUILD_DIR/host/collab/collab_bench_server" --port 47950 --years --sessions 3 --publish-ms 2000 --state-dir "$TMP/state" \
  >"$TMP/server.out" 2>"$TMP/server.err" &
SERVER_PID=$!
for _ in $(seq 1 600); do grep -q '^TOKEN ' "$TMP/server.out" 2>/dev/null && break; sleep 0.1; done
port="$(awk '$1 == "PORT" {print $2}' "$TMP/server.out")"
read -r -a tokens <<<"$(awk '$1 == "TOKENS" {$1 = ""; print}' "$TMP/server.out")"
[ -n "$port" ] || { cat "$TMP/server.err"; exit 1; }
status_kib() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$SERVER_PID/status"; }
loaded="$(status_kib VmRSS)"
base="http://127.0.0.1:$port/api/wifi/snapshot"
plain_bytes="$(curl -s -H "Authorization: Bearer ${tokens[0]}" "$base" | wc -c)"

phone() {
  local token="$1" out="$TMP/phone-$1" rev answer end
  rev="$(curl -s --compressed -H "Authorization: Bearer $token" "$base" | grep -o '"revision":[0-9]*' | tail -1 | cut -d: -f2)"
  end=$((SECONDS + PHONES_SECONDS))
  : >"$out"
  while [ "$SECONDS" -lt "$end" ]; do
    answer="$(curl -s --compressed -w '\n%{size_download}' -H "Authorization: Bearer $token" "$base?depuis=$rev")"
    echo "$(tail -1 <<<"$answer")" >>"$out"
    rev="$(head -n -1 <<<"$answer" | grep -o '"revision":[0-9]*' | tail -1 | cut -d: -f2)"
    sleep 1
  done
}
phones=()
for t in "${tokens[@]}"; do
  phone "$t" &
  phones+=($!)
done
peak=0
while kill -0 "${phones[@]}" 2>/dev/null; do
  now="$(status_kib VmRSS)"
  [ "$now" -gt "$peak" ] && peak="$now"
  sleep 0.25
done
wait "${phones[@]}" 2>/dev/null || true
after="$(status_kib VmRSS)"
polls="$(cat "$TMP"/phone-* | wc -l)"
wire="$(sort -n "$TMP"/phone-* | awk '{a[NR] = $1} END {print a[int(NR / 2) + 1] " B median, " a[NR] " B largest"}')"
mib() { awk -v k="$1" 'BEGIN {printf "%.0f MiB", k / 1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f", a * 1024 / b}'; }
echo "server memory, 80 000 records (snapshot ${plain_bytes} B plain): loaded $(mib "$loaded"); 3 phones polling ${PHONES_SECONDS} s (${polls} polls, ${wire} gzip): peak $(mib "$peak"), after $(mib "$after") = $(ratio "$peak" "$plain_bytes")x the snapshot  [aim < 3x]  (load $(cut -d' ' -f1 /proc/loadavg))"
