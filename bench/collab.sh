#!/usr/bin/env bash
# Collaboration server throughput against nginx in the same run (one request per connection,
# same-size bodies), and the p99 latency of a 5000-record snapshot.
source "$(dirname "$0")/collab_common.bash"
SECONDS_EACH="${BENCH_SECONDS:-5}"
CONNS="${BENCH_CONNECTIONS:-16}"

start_collab 5000
info_body="$(raw_body "$COLLAB_PORT" "GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1:$COLLAB_PORT\r\n\r\n")"
probe='{"op_uuid":"probe","type":"upsert","table":"menage_chambres","record":{"id":"m-1","chambre":"101","statut":"Propre"}}'
mutate_body="$(raw_body "$COLLAB_PORT" "POST /api/wifi/mutate HTTP/1.1\r\nHost: 127.0.0.1:$COLLAB_PORT\r\nAuthorization: Bearer $COLLAB_TOKEN\r\nContent-Length: ${#probe}\r\n\r\n$probe")"

# nginx on another loopback port, answering bodies of the same sizes, keep-alive off.
NGINX_PORT=$((COLLAB_PORT + 1))
mkdir -p "$TMP/nginx"
filler() { head -c "$1" /dev/zero | tr '\0' 'x'; }
cat >"$TMP/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $TMP/nginx/nginx.pid;
error_log $TMP/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $TMP/nginx/body;
  proxy_temp_path $TMP/nginx/proxy;
  fastcgi_temp_path $TMP/nginx/fastcgi;
  uwsgi_temp_path $TMP/nginx/uwsgi;
  scgi_temp_path $TMP/nginx/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    default_type "application/json; charset=utf-8";
    location = /api/wifi/info { return 200 '$(filler ${#info_body})'; }
    location = /api/wifi/mutate { return 200 '$(filler ${#mutate_body})'; }
  }
}
CONF
nginx -c "$TMP/nginx/nginx.conf" -p "$TMP/nginx" 2>"$TMP/nginx/stderr" &
NGINX_PID=$!
sleep 0.5

common=(-t 2 -c "$CONNS" -d "${SECONDS_EACH}s" -H "Connection: close")
read -r ours_info p99_info < <(wrk_figures "${common[@]}" "http://127.0.0.1:$COLLAB_PORT/api/wifi/info")
read -r nginx_info nginx_p99_info < <(wrk_figures "${common[@]}" "http://127.0.0.1:$NGINX_PORT/api/wifi/info")
read -r ours_mut p99_mut < <(wrk_figures "${common[@]}" -s bench/collab_mutate.lua "http://127.0.0.1:$COLLAB_PORT/api/wifi/mutate" -- "$COLLAB_TOKEN")
read -r nginx_mut nginx_p99_mut < <(wrk_figures "${common[@]}" -s bench/collab_mutate.lua "http://127.0.0.1:$NGINX_PORT/api/wifi/mutate" -- "$COLLAB_TOKEN")
snapshot_size="$(raw_body "$COLLAB_PORT" "GET /api/wifi/snapshot HTTP/1.1\r\nHost: 127.0.0.1:$COLLAB_PORT\r\nAuthorization: Bearer $COLLAB_TOKEN\r\n\r\n" | wc -c)"
read -r snap_rps p99_snap < <(wrk_figures -t 1 -c 2 -d "${SECONDS_EACH}s" -H "Connection: close" \
  -H "Authorization: Bearer $COLLAB_TOKEN" "http://127.0.0.1:$COLLAB_PORT/api/wifi/snapshot")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }'; }
echo "GET /api/wifi/info       : ${ours_info} req/s (p99 ${p99_info} ms) vs nginx ${nginx_info} req/s (p99 ${nginx_p99_info} ms) = $(ratio "$ours_info" "$nginx_info")x nginx  [aim >= 0.5x, p99 < 5 ms]"
echo "POST /api/wifi/mutate    : ${ours_mut} req/s (p99 ${p99_mut} ms) vs nginx ${nginx_mut} req/s (p99 ${nginx_p99_mut} ms) = $(ratio "$ours_mut" "$nginx_mut")x nginx  [each change on the disk before its answer; aim >= 0.11x]"
echo "GET /api/wifi/snapshot   : 5000 records, ${snapshot_size} bytes: p99 ${p99_snap} ms (${snap_rps} req/s)  [aim p99 < 50 ms]"
