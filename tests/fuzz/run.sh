#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build for a set time each, then prints one line
# per target: runs, seconds, corpus entries and crashes.
#
#   tests/fuzz/run.sh BUILD_DIR SECONDS [JOBS] [TARGET...]
#
# Each target starts from its seeds (tests/fuzz/corpus/<target> and corpus/common) and
# keeps what it finds in BUILD_DIR/corpus/<target>; crashes, leaks and timeouts are
# written to BUILD_DIR/crashes/<target>/ and the log to BUILD_DIR/logs/<target>.log.
# JOBS > 1 runs one target in that many processes (libFuzzer's fork mode). FUZZ_RUNS=N in
# the environment also stops a target after N runs. A crash ends that target's run, and the
# script fails at the end if any target crashed.
set -uo pipefail

build=${1:?build directory}
seconds=${2:?seconds per target}
jobs=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/tests/fuzz/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi

# Scratch files of the game environment go to memory when it can: the key-value store
# target flushes (fsync) every input.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export LSAN_OPTIONS=suppressions=$here/../lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1
for s in llvm-symbolizer-16 /usr/lib/llvm-16/bin/llvm-symbolizer; do
  if command -v "$s" >/dev/null; then export ASAN_SYMBOLIZER_PATH=$(command -v "$s"); break; fi
done

failed=0
summary=()
for t in "${targets[@]}"; do
  exe=$build/tests/fuzz/fuzz_$t
  if [ ! -x "$exe" ]; then echo "fuzz: no program for $t" >&2; failed=1; continue; fi
  mkdir -p "$build/corpus/$t" "$build/crashes/$t" "$build/logs"
  log=$build/logs/$t.log
  mode=()
  if [ "$jobs" -gt 1 ]; then mode=(-fork="$jobs"); fi
  if [ -n "${FUZZ_RUNS:-}" ]; then mode+=(-runs="$FUZZ_RUNS"); fi
  echo "fuzz: $t for ${seconds}s (${jobs} job(s))"
  "$exe" "${mode[@]}" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$t/" \
    "$build/corpus/$t" "$here/corpus/$t" "$here/corpus/common" >"$log" 2>&1
  status=$?
  # Runs: the final statistics (one process) or the last status line (fork mode).
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  crashes=$(find "$build/crashes/$t" -type f | wc -l)
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1 | grep -o 'in [0-9]*' | grep -o '[0-9]*')
  summary+=("$(printf '%-18s runs %10s  seconds %5s  corpus %5s  crashes %s' "$t" "${runs:-?}" "${took:-$seconds}" "${corpus:-?}" "$crashes")")
  if [ $status -ne 0 ] || [ "$crashes" -gt 0 ]; then
    failed=1
    echo "fuzz: $t found a fault: see $log and $build/crashes/$t/" >&2
  fi
done
printf '%s\n' "${summary[@]}"
exit $failed
