# Shared by the Chromium benches: runs one vitest bench config and prints only its figure lines
# (those starting with "<prefix>: "), or the whole output when the run failed or printed none.
# Sourced, not run: scripts/bench runs bench/*.sh only.
run_vitest_bench() {
  local config=$1 prefix=$2 out status figures
  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  out=$(npx vitest run --config "$config" 2>&1 | sed 's/\x1b\[[0-9;]*m//g')
  status=${PIPESTATUS[0]}
  figures=$(printf '%s\n' "$out" | grep -E "^$prefix: ")
  if [ "$status" -ne 0 ] || [ -z "$figures" ]; then
    printf '%s\n' "$out"
    return 1
  fi
  printf '%s\n' "$figures"
}
