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

# Reports, through the bridge, when the first thing was painted (any text: the loading line) and
# when the first screen was (the set-up wizard on an empty profile),
# each two animation frames after it appeared, with the page's own marks for the steps between:
# the document parsed, the bundle run, the database open, the accounts read. All as epoch ms.
cat > "$WORK/paint.js" <<'JS'
(async () => {
  const until = Date.now() + 20000;
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const wait = async (ok) => { while (Date.now() < until && !ok()) await new Promise((r) => setTimeout(r, 2)); };
  await wait(() => document.body && document.body.innerText.trim());
  await frames();
  const paint = Date.now();
  // The first screen: anything in the root other than the loading line (wizard, sign-in, shell).
  await wait(() => document.querySelector('#root > :not(.nv-loading)'));
  const seen = Date.now();
  await frames();
  const screen = Date.now();
  const at = (name) => {
    const m = performance.getEntriesByName(name)[0];
    return m ? Math.round(performance.timeOrigin + m.startTime) : 0;
  };
  const nav = performance.getEntriesByType('navigation')[0];
  const marks = {
    origin: Math.round(performance.timeOrigin),
    parsed: nav ? Math.round(performance.timeOrigin + nav.domInteractive) : 0,
    bundle: at('orvela-bundle'), db: at('orvela-db-open'), accounts: at('orvela-accounts'),
    structure: at('orvela-structure'), rendered: at('orvela-first-screen'), seen, paint, screen,
  };
  await window.__ORVELA_HOST__.invoke('enregistrer_fichier_local',
    { dossierApp: 'bench', nomFichier: 'peint', contenuBase64: btoa(JSON.stringify(marks)), ouvrirApres: false });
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

# Field of the marks file, in ms after the process was started (0 when the page set no such mark).
mark() { local v; v="$(grep -o "\"$2\":[0-9]*" "$1" | cut -d: -f2 || true)"; if [ "${v:-0}" -gt 0 ]; then echo $((v - $3)); else echo -; fi; }

# one_run <policy> <index> <measure rss: 0|1>: prints "<paint> <screen> <origin> <parsed> <bundle> <db> <accounts> <structure> <rendered> <seen>"
# (ms after start) then "<idle rss kB> <idle pss kB>" (0 0 unless measured)
one_run() {
  local policy="$1" i="$2" want_rss="$3" rss="0 0" home start pid f
  home="$WORK/home-$policy-$i"
  mkdir -p "$home/run" && chmod 700 "$home/run"
  start="$(now_ms)"
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/run" XDG_DOCUMENTS_DIR="$home/docs" USERPROFILE= LOCALAPPDATA= \
    NORVANE_TEST_SCRIPT="$WORK/paint.js" NORVANE_HARDWARE_ACCELERATION="$policy" "$BIN" >"$home/log" 2>&1 &
  pid=$!
  f="$home/docs/bench/peint"
  until [ -f "$f" ] && grep -q '}' "$f"; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "startup: la fenêtre s'est arrêtée : $(cat "$home/log")" >&2; exit 1; fi
    if [ $(( $(now_ms) - start )) -gt 60000 ]; then echo "startup: pas de premier affichage" >&2; kill "$pid"; exit 1; fi
    sleep 0.005
  done
  if [ "$want_rss" = 1 ]; then
    sleep "$IDLE_SECONDS"
    rss="$(tree_rss_kb "$pid")"
  fi
  kill -TERM "$pid"; wait "$pid" || true
  echo "$(mark "$f" paint "$start") $(mark "$f" screen "$start") $(mark "$f" origin "$start") $(mark "$f" parsed "$start")" \
    "$(mark "$f" bundle "$start") $(mark "$f" db "$start") $(mark "$f" accounts "$start") $(mark "$f" structure "$start") $(mark "$f" rendered "$start") $(mark "$f" seen "$start") $rss"
}

# The two policies alternate run by run, so a change in machine load affects both alike.
cols=(paint screen origin parsed bundle db accounts structure rendered seen)
declare -A never always
never_rss=0; always_rss=0; never_pss=0; always_pss=0
for i in $(seq 1 "$RUNS"); do
  last=$([ "$i" = "$RUNS" ] && echo 1 || echo 0)
  for policy in never always; do
    read -r -a v <<<"$(one_run "$policy" "$i" "$last")"
    for c in "${!cols[@]}"; do
      if [ "$policy" = never ]; then never[${cols[$c]}]+="${v[$c]} "; else always[${cols[$c]}]+="${v[$c]} "; fi
    done
    if [ "$last" = 1 ] && [ "$policy" = never ]; then never_rss=${v[10]}; never_pss=${v[11]}; fi
    if [ "$last" = 1 ] && [ "$policy" = always ]; then always_rss=${v[10]}; always_pss=${v[11]}; fi
  done
done
med() { local xs; xs="$(printf '%s\n' $1 | grep -v '^-$' || true)"; if [ -n "$xs" ]; then printf '%s\n' "$xs" | median; else echo -; fi; }
never_ms=$(med "${never[paint]}"); always_ms=$(med "${always[paint]}")
never_screen=$(med "${never[screen]}"); always_screen=$(med "${always[screen]}")
size=$(stat -c %s "$BIN")
stripped=$(strip -o "$WORK/norvane.stripped" "$BIN" && stat -c %s "$WORK/norvane.stripped")
dist=$(du -sb "${NORVANE_DIST_DIR:-dist}" | cut -f1)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo "startup.first_paint_ms (median of $RUNS, hardware acceleration never): $never_ms  [runs: ${never[paint]}]"
echo "startup.first_paint_ms (peer: hardware acceleration always):          $always_ms  [runs: ${always[paint]}]  ratio $(ratio "$never_ms" "$always_ms")"
echo "startup.first_screen_ms (median, never): $never_screen  [runs: ${never[screen]}]"
echo "startup.first_screen_ms (peer: always):  $always_screen  [runs: ${always[screen]}]  ratio $(ratio "$never_screen" "$always_screen")"
echo "startup.steps_ms (median, never; ms after the process started): navigation start $(med "${never[origin]}"), document parsed $(med "${never[parsed]}"), bundle run $(med "${never[bundle]}"), database open $(med "${never[db]}"), accounts read $(med "${never[accounts]}"), identity read $(med "${never[structure]}"), first screen rendered $(med "${never[rendered]}"), first screen in the DOM $(med "${never[seen]}"), first paint $never_ms, first screen $never_screen"
echo "startup.idle_rss_mb (window + web processes, never):  $((never_rss / 1024))"
echo "startup.idle_rss_mb (peer: always):                   $((always_rss / 1024))  ratio $(ratio "$never_rss" "$always_rss")"
echo "startup.idle_pss_mb (window + web processes, never):  $((never_pss / 1024))"
echo "startup.idle_pss_mb (peer: always):                   $((always_pss / 1024))  ratio $(ratio "$never_pss" "$always_pss")"
echo "startup.binary_bytes: $size (stripped $stripped; embedded UI dist/ $dist bytes, ratio stripped/dist $(ratio "$stripped" "$dist"))"
for js in "${NORVANE_DIST_DIR:-dist}"/assets/*.js; do echo "startup.chunk: $(basename "$js") $(stat -c %s "$js") bytes"; done
