#!/usr/bin/env bash
# Connection-heavy load: one request per connection against GET /api/wifi/info for
# LOAD_SECONDS (default 150, a few million connections), then checks that the server is still
# alive and answering, with its thread count and memory.
source "$(dirname "$0")/collab_common.bash"
LOAD_SECONDS="${LOAD_SECONDS:-150}"
start_collab 100
out="$(wrk -t 2 -c 32 -d "${LOAD_SECONDS}s" -H "Connection: close" "http://127.0.0.1:$COLLAB_PORT/api/wifi/info")"
total="$(awk '/requests in/ {print $1}' <<<"$out")"
errors="$(grep -E 'Socket errors|Non-2xx' <<<"$out" || true)"
sleep 1
if ! kill -0 "$SERVER_PID" 2>/dev/null; then
  echo "FAIL: the collaboration server died under load"; cat "$TMP/server.err"; exit 1
fi
after="$(raw_body "$COLLAB_PORT" "GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1:$COLLAB_PORT\r\n\r\n")"
[[ "$after" == *'"mode_principal":true'* ]] || { echo "FAIL: no answer after the load"; exit 1; }
threads="$(awk '/^Threads/ {print $2}' "/proc/$SERVER_PID/status")"
rss="$(awk '/^VmRSS/ {print $2 " " $3}' "/proc/$SERVER_PID/status")"
echo "load: ${total} connections in ${LOAD_SECONDS}s, server alive (threads ${threads}, RSS ${rss}) ${errors:+; $errors}"
