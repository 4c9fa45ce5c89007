#!/usr/bin/env bash
# Three years of a hotel (60 000 cash movements, 20 000 stays): what a phone pays to stay current
# and what the owner pays to publish one change (bench/collab_years.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" -j 2 --target collab_years_bench >/dev/null
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
"$BUILD_DIR/host/collab/collab_years_bench" "$TMP/years"
