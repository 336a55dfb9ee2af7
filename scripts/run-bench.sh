#!/usr/bin/env bash
# Runs every benchmark binary of a build tree and prints their figures.
set -euo pipefail
build="${1:-build/release}"
res="$(cd "$(dirname "$0")/.." && pwd)/build/Resources"
export QV_RESOURCES_DIR="$res"
export SDL_AUDIODRIVER=dummy
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
