#!/usr/bin/env bash
# A run with --history over a year of weekly backups, next to `wc -l` over
# the same files in the same run. The board is made up by make_backup_year
# (52 Sunday backups, some Sundays backed up twice, names that stand for two
# dates); each time is the best of RUNS (default 5), the two taken in turn,
# as a process from start to exit, read from bash's own clock (no process
# started to read it): `wc -l` over every backup and the log, and `verla
# --batch --json FILE --history` on the board (its log scanned for the
# bulletin, the bulletin written, every backup and the log read and counted
# by day).
#
# Usage: [RUNS=N] bench/history_bench.sh [calls a day at most ...]   (default: 200 2000)
#        KEEP=1 for a board that keeps its log, so every backup holds all the
#        earlier ones (the history then counts only the longest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
runs=${RUNS:-5}
export LC_ALL=C  # a point, not a comma, in $EPOCHREALTIME
sizes=("$@")
[ "${#sizes[@]}" -eq 0 ] && sizes=(200 2000)
cmake --preset release >/dev/null
cmake --build "$build" --target verla make_backup_year -j6 >/dev/null

micros() {  # wall time of running "$@", in microseconds
  local start=${EPOCHREALTIME/./} end
  "$@" >/dev/null
  end=${EPOCHREALTIME/./}
  echo $((end - start))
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
  wc_best=0 verla_best=0
  for _ in $(seq "$runs"); do
    t=$(micros wc -l "${files[@]}")
    if [ "$wc_best" = 0 ] || [ "$t" -lt "$wc_best" ]; then wc_best=$t; fi
    t=$(cd "$board" && micros "$build/verla" --batch --json "$board/stats.json" --history)
    if [ "$verla_best" = 0 ] || [ "$t" -lt "$verla_best" ]; then verla_best=$t; fi
  done
  echo "| $calls | ${KEEP:-no} | ${#files[@]} | $(echo "$bytes / 1000000" | bc -l | xargs printf '%.1f') | $lines |" \
       "$(echo "$wc_best / 1000" | bc -l | xargs printf '%.2f') ms | $(echo "$verla_best / 1000" | bc -l | xargs printf '%.2f') ms |" \
       "$(echo "$verla_best / $wc_best" | bc -l | xargs printf '%.2f')x |"
done
