#!/usr/bin/env bash
# Desktop window start-up: cold start to first paint (median of 5), idle memory of the window
# process with its web processes, and the binary's size. Both WebKit hardware-acceleration
# policies are measured in the same run; the one the window uses ("never") is compared against
# the other ("always").
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${NORVANE_BIN:-build/norvane}"
RUNS="${RUNS:-5}"
IDLE_SECONDS="${IDLE_SECONDS:-5}"
[ -x "$BIN" ] || { echo "startup: $BIN absent (lancer scripts/build)" >&2; exit 1; }

# One private X server for every run.
if [ -z "${NORVANE_BENCH_UNDER_X:-}" ]; then
  exec env NORVANE_BENCH_UNDER_X=1 xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Reports first paint: two animation frames after the UI has rendered, through the bridge.
cat > "$WORK/paint.js" <<'JS'
(async () => {
  const until = Date.now() + 20000;
  while (Date.now() < until && !document.querySelector('[data-testid]') && !(document.body && document.body.innerText.trim())) {
    await new Promise((r) => setTimeout(r, 5));
  }
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await window.__ORVELA_HOST__.invoke('enregistrer_fichier_local',
    { dossierApp: 'bench', nomFichier: 'peint', contenuBase64: 'MQ==', ouvrirApres: false });
})();
JS

now_ms() { date +%s%3N; }

# Sum of VmRSS and of Pss (kB) over a process and all its descendants: "rss pss". RSS counts
# the shared WebKit libraries once per process; PSS shares them out.
tree_rss_kb() {
  local pids=("$1") all=() p kids total=0 rss
  while [ ${#pids[@]} -gt 0 ]; do
    p="${pids[0]}"; pids=("${pids[@]:1}"); all+=("$p")
    kids="$(pgrep -P "$p" || true)"
    for k in $kids; do pids+=("$k"); done
  done
  local pss_total=0 pss
  for p in "${all[@]}"; do
    rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)"
    pss="$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)"
    total=$((total + ${rss:-0}))
    pss_total=$((pss_total + ${pss:-0}))
  done
  echo "$total $pss_total"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# one_run <policy> <index> <measure rss: 0|1>: prints "<first paint ms> <idle rss kB or 0>"
one_run() {
  local policy="$1" i="$2" want_rss="$3" rss="0 0" home start pid elapsed
  home="$WORK/home-$policy-$i"
  mkdir -p "$home/run" && chmod 700 "$home/run"
  start="$(now_ms)"
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/run" XDG_DOCUMENTS_DIR="$home/docs" USERPROFILE= LOCALAPPDATA= \
    NORVANE_TEST_SCRIPT="$WORK/paint.js" NORVANE_HARDWARE_ACCELERATION="$policy" "$BIN" >"$home/log" 2>&1 &
  pid=$!
  until [ -f "$home/docs/bench/peint" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "startup: la fenêtre s'est arrêtée : $(cat "$home/log")" >&2; exit 1; fi
    if [ $(( $(now_ms) - start )) -gt 60000 ]; then echo "startup: pas de premier affichage" >&2; kill "$pid"; exit 1; fi
    sleep 0.005
  done
  elapsed=$(( $(now_ms) - start ))
  if [ "$want_rss" = 1 ]; then
    sleep "$IDLE_SECONDS"
    rss="$(tree_rss_kb "$pid")"
  fi
  kill -TERM "$pid"; wait "$pid" || true
  echo "$elapsed $rss"
}

# The two policies alternate run by run, so a change in machine load affects both alike.
never_all=(); always_all=(); never_rss=0; always_rss=0; never_pss=0; always_pss=0
for i in $(seq 1 "$RUNS"); do
  last=$([ "$i" = "$RUNS" ] && echo 1 || echo 0)
  read -r ms rss pss <<<"$(one_run never "$i" "$last")"; never_all+=("$ms")
  if [ "$last" = 1 ]; then never_rss=$rss; never_pss=$pss; fi
  read -r ms rss pss <<<"$(one_run always "$i" "$last")"; always_all+=("$ms")
  if [ "$last" = 1 ]; then always_rss=$rss; always_pss=$pss; fi
done
never_ms=$(printf '%s\n' "${never_all[@]}" | median)
always_ms=$(printf '%s\n' "${always_all[@]}" | median)
never_all="${never_all[*]}"; always_all="${always_all[*]}"
size=$(stat -c %s "$BIN")
stripped=$(strip -o "$WORK/norvane.stripped" "$BIN" && stat -c %s "$WORK/norvane.stripped")
dist=$(du -sb "${NORVANE_DIST_DIR:-dist}" | cut -f1)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo "startup.first_paint_ms (median of $RUNS, hardware acceleration never): $never_ms  [runs: $never_all]"
echo "startup.first_paint_ms (peer: hardware acceleration always):          $always_ms  [runs: $always_all]  ratio $(ratio "$never_ms" "$always_ms")"
echo "startup.idle_rss_mb (window + web processes, never):  $((never_rss / 1024))"
echo "startup.idle_rss_mb (peer: always):                   $((always_rss / 1024))  ratio $(ratio "$never_rss" "$always_rss")"
echo "startup.idle_pss_mb (window + web processes, never):  $((never_pss / 1024))"
echo "startup.idle_pss_mb (peer: always):                   $((always_pss / 1024))  ratio $(ratio "$never_pss" "$always_pss")"
echo "startup.binary_bytes: $size (stripped $stripped; embedded UI dist/ $dist bytes, ratio stripped/dist $(ratio "$stripped" "$dist"))"
