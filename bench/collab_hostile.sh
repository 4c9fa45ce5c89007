#!/usr/bin/env bash
# The collaboration server under hostile load, with a normal client measuring in the same run:
# 16 addresses posting /api/wifi/login with 4 MiB bodies back to back, 1100 slow clients over
# 200 addresses sending their head one byte every 2 s, then both at once; then 1500 clients from
# only 10 addresses trickling a byte every 100 ms (half their head, half a body past the cap after
# the early 413), so that every connection slot is taken; the server limited to 1024 open files.
# The normal client's GET /api/wifi/info p99 is compared with the same client on the quiet server.
source "$(dirname "$0")/collab_common.bash"
HOSTILE_SECONDS="${HOSTILE_SECONDS:-20}"
CLIENT_BIN="$BUILD_DIR/host/collab/collab_hostile_client"
[ -x "$CLIENT_BIN" ] || cmake --build "$BUILD_DIR" -j 2 --target collab_hostile_client >/dev/null
COLLAB_FD_LIMIT=1024 start_collab 100

field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' <<<"$2"; }
quiet="$("$CLIENT_BIN" --port "$COLLAB_PORT" --seconds 6 --flood 0 --slow 0 --trickle 0)"
echo "hostile: quiet server: GET /api/wifi/info p99 $(field p99_ms "$quiet") ms (p50 $(field p50_ms "$quiet"))"

# under <label> <flooders> <slow clients> <trickling clients> <aim in ms>: the load in its own,
# niced process (the attacker's processor is not the server's); the normal client starts once the
# load is in place and stops before it.
under() {
  nice -n 19 "$CLIENT_BIN" --port "$COLLAB_PORT" --seconds "$HOSTILE_SECONDS" --flood "$2" --slow "$3" \
    --trickle "$4" --trickle-addresses 10 --measure 0 >"$TMP/load.out" &
  local load_pid=$!
  sleep 2
  local normal load
  normal="$("$CLIENT_BIN" --port "$COLLAB_PORT" --seconds $((HOSTILE_SECONDS - 4)) --flood 0 --slow 0 --trickle 0)"
  wait "$load_pid"
  load="$(cat "$TMP/load.out")"
  echo "hostile: $1: GET /api/wifi/info p99 $(field p99_ms "$normal") ms (p50 $(field p50_ms "$normal"), max $(field max_ms "$normal"), $(field normal_ok "$normal") ok, $(field normal_failed "$normal") failed: $(field normal_busy "$normal") 503, $(field normal_unanswered "$normal") unanswered)  [aim p99 < $5 ms, none failed]"
  if [ "$4" -gt 0 ]; then
    echo "         trickling clients refused 503 $(field trickle_refused "$load"), cut $(field trickle_cut "$load"), answered early $(field trickle_answered "$load") then let go after the drain $(field trickle_drained "$load")"
  else
    echo "         floods answered $(field flood_answered "$load"), refused 503 $(field flood_refused "$load"), cut $(field flood_cut "$load"); slow clients refused 503 $(field slow_refused "$load"), cut $(field slow_cut "$load")"
  fi
}
under "1100 slow clients" 0 1100 0 50
under "16 sign-in floods of 4 MiB" 16 0 0 50
under "both at once" 16 1100 0 50
under "1500 trickling clients from 10 addresses" 0 0 1500 100

sleep 1
if ! kill -0 "$SERVER_PID" 2>/dev/null; then
  echo "FAIL: the collaboration server died under hostile load"; cat "$TMP/server.err"; exit 1
fi
after="$(raw_body "$COLLAB_PORT" "GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1:$COLLAB_PORT\r\n\r\n")"
[[ "$after" == *'"mode_principal":true'* ]] || { echo "FAIL: no answer after the hostile load"; exit 1; }
peak="$(awk '/^VmHWM/ {print $2 " " $3}' "/proc/$SERVER_PID/status")"
threads="$(awk '/^Threads/ {print $2}' "/proc/$SERVER_PID/status")"
echo "hostile: server alive after the four loads, peak RSS ${peak}, threads now ${threads}, limited to 1024 open files"
