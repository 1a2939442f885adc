#!/usr/bin/env bash
# A run with --history over a year of weekly backups, next to `wc -l` over
# the same files in the same run. The board is made up by make_backup_year
# (52 Sunday backups, some Sundays backed up twice, names that stand for two
# dates); each time is the best of RUNS (default 3), as a process from start
# to exit: `wc -l` over every backup and the log, and `verla --batch --json
# FILE --history` on the board (its log scanned for the bulletin, the
# bulletin written, every backup and the log read and counted by day).
#
# Usage: [RUNS=N] bench/history_bench.sh [calls a day at most ...]   (default: 200 2000)
#        KEEP=1 for a board that keeps its log, so every backup holds all the
#        earlier ones (the history then counts only the longest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
runs=${RUNS:-3}
sizes=("$@")
[ "${#sizes[@]}" -eq 0 ] && sizes=(200 2000)
cmake --preset release >/dev/null
cmake --build "$build" --target verla make_backup_year -j6 >/dev/null

best() {  # best wall time in seconds of running "$@" $runs times
  local best=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}

scratch="$build/history-bench"
echo "| calls a day (at most) | kept log | files | MB | lines | wc -l | verla --history | against wc -l |"
echo "|---|---|---|---|---|---|---|---|"
for calls in "${sizes[@]}"; do
  board="$scratch/board-$calls-${KEEP:-0}"
  if [ ! -d "$board" ]; then
    mkdir -p "$board"
    "$build/bench/make_backup_year" "$board" --seed 5 --calls "$calls" ${KEEP:+--keep} >/dev/null
    ln -s . "$board/C:"
    python3 - "$board/VERLA.SYS" <<'PY'
import sys
b = bytearray(2706)
def put(at, data): b[at:at + len(data)] = data
put(0, b"\x0fFirst Name"); put(16, b"\x0fLast Name"); put(32, bytes([0, 0, 0, 1, 7, 1, 1]))
put(39, b"\x1eC:\\WC30\\ACTIVITY.001"); put(101, b"\x1eC:\\WC30\\BULL1.BBS")
open(sys.argv[1], "wb").write(b)
PY
  fi
  files=("$board"/A:/*.log "$board/WC30/ACTIVITY.001")
  cat "${files[@]}" >/dev/null  # from the page cache, both
  bytes=$(cat "${files[@]}" | wc -c)
  lines=$(cat "${files[@]}" | wc -l)
  wc_time=$(best wc -l "${files[@]}")
  verla_time=$(cd "$board" && best "$build/verla" --batch --json "$board/stats.json" --history)
  echo "| $calls | ${KEEP:-no} | ${#files[@]} | $(echo "$bytes / 1000000" | bc -l | xargs printf '%.1f') | $lines |" \
       "$wc_time s | $verla_time s | $(echo "$verla_time / $wc_time" | bc -l | xargs printf '%.2f')x |"
done
