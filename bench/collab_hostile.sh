#!/usr/bin/env bash
# The collaboration server under hostile load, with a normal client (127.0.0.2) measuring
# GET /api/wifi/info in the same run: 16 addresses posting sign-ins padded to 4 MiB back to back,
# 1100 slow clients over 200 addresses sending their head one byte every 2 s, then both at once;
# then 1500 clients from only 10 addresses (127.0.0.10–19) trickling a byte every 100 ms (half
# their head, half a body past the cap after the early 413), so that every connection slot is
# taken — and the same trickle against nginx serving the same bytes as a static file; the server
# limited to 1024 open files. Last, three years of a hotel and signed-in sessions asking for the
# snapshot and leaving it unread: the server's resident memory before, during and after.
source "$(dirname "$0")/collab_common.bash"
HOSTILE_SECONDS="${HOSTILE_SECONDS:-20}"
CLIENT_BIN="$BUILD_DIR/host/collab/collab_hostile_client"
[ -x "$CLIENT_BIN" ] || cmake --build "$BUILD_DIR" -j 2 --target collab_hostile_client >/dev/null
COLLAB_FD_LIMIT=1024 start_collab 100
echo "hostile: load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' <<<"$2"; }
normal_line() {
  echo "GET $2 p50 $(field p50_ms "$1") ms, p99 $(field p99_ms "$1") ms (max $(field max_ms "$1"), $(field normal_ok "$1") ok, $(field normal_failed "$1") failed: $(field normal_busy "$1") 503, $(field normal_unanswered "$1") unanswered)"
}
quiet="$("$CLIENT_BIN" --port "$COLLAB_PORT" --seconds 6 --flood 0 --slow 0 --trickle 0)"
echo "hostile: quiet server: $(normal_line "$quiet" /api/wifi/info)"

# under <label> <flooders> <slow clients> <trickling clients> <aim in ms> [port path extra…]: the load
# in its own, niced process (the attacker's processor is not the server's); the normal client starts
# once the load is in place and stops before it. Sets LAST_NORMAL and LAST_LOAD.
under() {
  local port="${6:-$COLLAB_PORT}" path="${7:-/api/wifi/info}"
  nice -n 19 "$CLIENT_BIN" --port "$port" --path "$path" --seconds "$HOSTILE_SECONDS" --flood "$2" --slow "$3" \
    --trickle "$4" --trickle-addresses 10 --measure 0 "${@:8}" >"$TMP/load.out" &
  local load_pid=$!
  sleep 2
  LAST_NORMAL="$("$CLIENT_BIN" --port "$port" --path "$path" --seconds $((HOSTILE_SECONDS - 4)) --flood 0 --slow 0 --trickle 0)"
  wait "$load_pid"
  LAST_LOAD="$(cat "$TMP/load.out")"
  echo "hostile: $1: $(normal_line "$LAST_NORMAL" "$path")  [aim p99 < $5 ms, none failed]  (load $(cut -d' ' -f1 /proc/loadavg))"
  if [ "$4" -gt 0 ]; then
    echo "         trickling clients refused 503 $(field trickle_refused "$LAST_LOAD"), cut $(field trickle_cut "$LAST_LOAD"), answered early $(field trickle_answered "$LAST_LOAD") then let go after the drain $(field trickle_drained "$LAST_LOAD")"
  elif [ "$2" -gt 0 ] || [ "$3" -gt 0 ]; then
    echo "         floods answered $(field flood_answered "$LAST_LOAD"), refused 503 $(field flood_refused "$LAST_LOAD"), cut $(field flood_cut "$LAST_LOAD"); slow clients refused 503 $(field slow_refused "$LAST_LOAD"), cut $(field slow_cut "$LAST_LOAD")"
  fi
}
under "1100 slow clients" 0 1100 0 50
under "16 sign-in floods of 4 MiB" 16 0 0 50
under "both at once" 16 1100 0 50
under "1500 trickling clients from 10 addresses" 0 0 1500 100
ours_trickle="$LAST_NORMAL"

sleep 1
if ! kill -0 "$SERVER_PID" 2>/dev/null; then
  echo "FAIL: the collaboration server died under hostile load"; cat "$TMP/server.err"; exit 1
fi
after="$(raw_body "$COLLAB_PORT" "GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1:$COLLAB_PORT\r\n\r\n")"
[[ "$after" == *'"mode_principal":true'* ]] || { echo "FAIL: no answer after the hostile load"; exit 1; }
peak="$(awk '/^VmHWM/ {print $2 " " $3}' "/proc/$SERVER_PID/status")"
threads="$(awk '/^Threads/ {print $2}' "/proc/$SERVER_PID/status")"
echo "hostile: server alive after the four loads, peak RSS ${peak}, threads now ${threads}, limited to 1024 open files"

# The peer: nginx serving the same bytes as a static file, its defaults otherwise (60 s for a head
# or a body, 1 MiB body cap), open files enough for every trickling client.
NGINX_PORT=$((COLLAB_PORT + 1))
mkdir -p "$TMP/nginx/www/api/wifi"
printf '%s' "$after" >"$TMP/nginx/www/api/wifi/info"
# nginx's workers drop to another user: they must be able to read the file.
chmod a+x "$TMP" "$TMP/nginx"
chmod -R a+rX "$TMP/nginx/www"
cat >"$TMP/nginx/nginx.conf" <<CONF
worker_processes auto;
worker_rlimit_nofile 8192;
daemon off;
pid $TMP/nginx/nginx.pid;
error_log $TMP/nginx/error.log crit;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $TMP/nginx/body;
  proxy_temp_path $TMP/nginx/proxy;
  fastcgi_temp_path $TMP/nginx/fastcgi;
  uwsgi_temp_path $TMP/nginx/uwsgi;
  scgi_temp_path $TMP/nginx/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT backlog=4096;
    default_type "application/json; charset=utf-8";
    root $TMP/nginx/www;
  }
}
CONF
/usr/sbin/nginx -c "$TMP/nginx/nginx.conf" -p "$TMP/nginx" 2>"$TMP/nginx/stderr" &
NGINX_PID=$!
sleep 0.5
nginx_quiet="$("$CLIENT_BIN" --port "$NGINX_PORT" --seconds 6 --flood 0 --slow 0 --trickle 0)"
echo "hostile: nginx quiet: $(normal_line "$nginx_quiet" /api/wifi/info)"
under "nginx, the same 1500 trickling clients" 0 0 1500 100 "$NGINX_PORT" /api/wifi/info
echo "hostile: trickle p99 ours $(field p99_ms "$ours_trickle") ms vs nginx $(field p99_ms "$LAST_NORMAL") ms (p50 $(field p50_ms "$ours_trickle") vs $(field p50_ms "$LAST_NORMAL"))"
kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
NGINX_PID=""

# Snapshots asked for and left unread, on three years of a hotel (60 000 cash movements, 20 000
# stays): 20 sessions (2 answers at once each) from 8 addresses, half with gzip, 64 connections.
stop_collab
COLLAB_FD_LIMIT=1024 start_collab 0 --years --sessions 20
auth="Authorization: Bearer $COLLAB_TOKEN"
plain_bytes="$(curl -s -H "$auth" "http://127.0.0.1:$COLLAB_PORT/api/wifi/snapshot" | wc -c)"
gzip_bytes="$(curl -s -H "$auth" -H 'Accept-Encoding: gzip' "http://127.0.0.1:$COLLAB_PORT/api/wifi/snapshot" | wc -c)"
sleep 1
before="$(rss_kib "$SERVER_PID")"
(
  peak=0
  while kill -0 "$SERVER_PID" 2>/dev/null; do
    now="$(rss_kib "$SERVER_PID" 2>/dev/null || echo 0)"
    [ "${now:-0}" -gt "$peak" ] && peak="$now" && echo "$peak" >"$TMP/rss_peak"
    sleep 0.2
  done
) &
watch_pid=$!
under "64 unread snapshot requests (20 sessions, 3 years)" 0 0 0 50 "$COLLAB_PORT" /api/wifi/info --unread 64 --tokens "$COLLAB_TOKENS"
sleep 2
after_rss="$(rss_kib "$SERVER_PID")"
kill "$watch_pid" 2>/dev/null; wait "$watch_pid" 2>/dev/null || true
echo "         snapshot plain ${plain_bytes} B, gzip ${gzip_bytes} B; unread answers started $(field unread_started "$LAST_LOAD"), refused 503 $(field unread_refused "$LAST_LOAD"), closed otherwise $(field unread_cut "$LAST_LOAD")"
echo "hostile: server RSS with the snapshot loaded $((before / 1024)) MiB, peak under the unread flood $(( $(cat "$TMP/rss_peak" 2>/dev/null || echo 0) / 1024 )) MiB, after it $((after_rss / 1024)) MiB  [budget of held bytes: 32 MiB]"
