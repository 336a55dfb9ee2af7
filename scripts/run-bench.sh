#!/usr/bin/env bash
# Runs every benchmark program of a build tree, then prints one table of every budgeted
# figure against its budget. Exits 1 when a budget is missed, a benchmark failed or a
# program did not finish; a figure that cannot be measured here is listed as n/a and does
# not fail the run.
#
# Each program runs on an X display of its own: an Xvfb started for it and stopped after
# it, on a display number the server picks itself (-displayfd), since other people's
# servers may hold any fixed one. QV_BENCH_DISPLAY=keep runs them on the DISPLAY given
# instead (a real screen, say).
set -uo pipefail
build="${1:-build/release}"
res="$(cd "$(dirname "$0")/.." && pwd)/build/Resources"
export QV_RESOURCES_DIR="$res"
export SDL_AUDIODRIVER=dummy

table="$(mktemp)"
# The programs append their rows here instead of printing a table each.
export QV_BENCH_TABLE="$table"

xvfb_pid=""
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
}
trap 'stop_xvfb; rm -f "$table"' EXIT

# Starts an Xvfb whose screen holds a 720 x 1280 window with room for its frame and sets
# DISPLAY; without Xvfb, DISPLAY is left as it is.
start_xvfb() {
  command -v Xvfb >/dev/null || { echo "no Xvfb here: the display figures need one" >&2; return 1; }
  local fifo
  fifo="$(mktemp -u)"
  mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 1024x1536x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local n=""
  # The server writes its display number once it accepts connections.
  read -r -t 20 n <"$fifo"
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    stop_xvfb
    return 1
  fi
  export DISPLAY=":$n"
}

status=0
ran=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  name="$(basename "$b")"
  echo "== $name"
  ran=$((ran + 1))
  [ "${QV_BENCH_DISPLAY:-}" = keep ] || start_xvfb
  "$b"
  rc=$?
  [ "${QV_BENCH_DISPLAY:-}" = keep ] || stop_xvfb
  # 1 is the programs' own "a budget was missed"; anything else means it did not finish.
  if [ "$rc" -ne 0 ]; then
    status=1
    [ "$rc" -ne 1 ] && printf '%s\t-\t-\t-\t-\tFAILED (exit status %d)\n' "$name" "$rc" >>"$table"
  fi
done
if [ "$ran" -eq 0 ]; then
  echo "no benchmark programs in $build/bench (build the benchmarks target)" >&2
  exit 1
fi

echo
echo "Budgets"
awk -F'\t' '
  { for (i = 1; i <= 6; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
  $6 == "met" { met++ }
  $6 == "MISSED" { missed++ }
  $6 ~ /^FAILED/ { failed++ }
  $6 ~ /^n\/a/ { na++ }
  END {
    split("program benchmark figure value budget verdict", head, " ")
    for (i = 1; i <= 6; i++) if (length(head[i]) > w[i]) w[i] = length(head[i])
    fmt = "%-" w[1] "s  %-" w[2] "s  %-" w[3] "s  %" w[4] "s  %-" w[5] "s  %s\n"
    printf fmt, head[1], head[2], head[3], head[4], head[5], head[6]
    for (r = 1; r <= NR; r++) printf fmt, cell[r, 1], cell[r, 2], cell[r, 3], cell[r, 4], cell[r, 5], cell[r, 6]
    printf "%d figures: %d met, %d missed, %d failed, %d not measured here\n", NR, met + 0, missed + 0, failed + 0, na + 0
  }' "$table"
exit "$status"
