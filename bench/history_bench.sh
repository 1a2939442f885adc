#!/usr/bin/env bash
# A run with --history over a year of weekly backups, next to `wc -l` over
# the same files in the same run, on one processor (taskset -c $CPU, default
# 12). The board is made up by make_backup_year (52 Sunday backups, some
# Sundays backed up twice, names that stand for two dates). Each round, in
# turn, each a process from start to exit timed by bash's own clock (no
# process started to read it), every file in the page cache:
#   - `wc -l` over every backup and the log;
#   - `verla --batch --json FILE --history` on the board a second time over
#     the unchanged year: the backups counted from the records the run
#     before kept in .verla.history (its log scanned for the bulletin, the
#     bulletin written, every file's name, size and hashes looked at);
#   - the same with --rescan: every backup and the log read and counted by
#     day (the run as it was before the records);
#   - a night on which the log grew by one line: the run with records, the
#     log counted on from behind its last line (the line is added before
#     the run, outside its time; the log is cut back to its size at the end).
# The table gives the min and the median of the rounds, each run's min and
# median against `wc -l`'s, and the load before the first round.
#
# Usage: [RUNS=N] [CPU=N] [BOARDS=DIR] bench/history_bench.sh [calls a day at most ...]
#        (default: 200 2000; RUNS 9; the boards under build-release/history-bench, or
#        under DIR, e.g. /dev/shm for tmpfs, where no fsync waits for a disk)
#        KEEP=1 for a board that keeps its log, so every backup holds all the
#        earlier ones (the history then counts only the longest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
runs=${RUNS:-9}
cpu=${CPU:-12}
. "$root/bench/bench_common.sh"
command -v taskset >/dev/null || { echo "history_bench.sh needs taskset" >&2; exit 1; }
sizes=("$@")
[ "${#sizes[@]}" -eq 0 ] && sizes=(200 2000)
cmake --preset release >/dev/null
cmake --build "$build" --target verla make_backup_year -j6 >/dev/null
verla="$build/verla"

ms() { echo "$1 / 1000" | bc -l | xargs printf '%.2f'; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }

scratch="${BOARDS:-$build}/history-bench"
echo "One processor (cpu $cpu); $runs rounds; boards on $(df --output=fstype "${BOARDS:-$build}" | tail -1); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| calls a day (at most) | kept log | files | MB | \`wc -l\` min, median | --rescan min, median | with records min, median | records against \`wc -l\` (min, median) | --rescan against \`wc -l\` (min, median) | a line more, with records min, median | against \`wc -l\` (min, median) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for calls in "${sizes[@]}"; do
  board="$scratch/board-$calls-${KEEP:-0}"
  if [ ! -d "$board" ]; then
    mkdir -p "$board"
    "$build/bench/make_backup_year" "$board" --seed 5 --calls "$calls" ${KEEP:+--keep} >/dev/null
    ln -s . "$board/C:"
    write_settings "$board/VERLA.SYS"
  fi
  files=("$board"/A:/*.log "$board/WC30/ACTIVITY.001")
  cat "${files[@]}" >/dev/null  # from the page cache, all of them
  bytes=$(cat "${files[@]}" | wc -c)
  run=(taskset -c "$cpu" "$verla" --batch -C "$board" --json "$board/stats.json" --history)
  # The records of the year, and the file both runs must write.
  "${run[@]}" --rescan >/dev/null
  grep -v '"made"' "$board/stats.json" >"$board/full.json"
  "${run[@]}" >/dev/null
  grep -v '"made"' "$board/stats.json" | cmp -s - "$board/full.json" ||
    { echo "the statistics from the records differ from a full read" >&2; exit 1; }
  log="$board/WC30/ACTIVITY.001"
  log_bytes=$(stat -c %s "$log")
  wc_times=() kept_times=() rescan_times=() grown_times=()
  for round in $(seq "$runs"); do
    wc_times+=("$(micros taskset -c "$cpu" wc -l "${files[@]}")")
    kept_times+=("$(micros "${run[@]}")")
    rescan_times+=("$(micros "${run[@]}" --rescan)")
    printf 'Tue 12/29/26 23:%02d [1] - Bench Caller logged on at 2400 bps\r\n' "$((round % 60))" >>"$log"
    grown_times+=("$(micros "${run[@]}")")
  done
  truncate -s "$log_bytes" "$log"
  "${run[@]}" --rescan >/dev/null  # the records of the year as it was
  read -r wc_min wc_med <<<"$(stats "${wc_times[@]}")"
  read -r kept_min kept_med <<<"$(stats "${kept_times[@]}")"
  read -r rescan_min rescan_med <<<"$(stats "${rescan_times[@]}")"
  read -r grown_min grown_med <<<"$(stats "${grown_times[@]}")"
  kept=${KEEP:+yes}
  echo "| $calls | ${kept:-no} | ${#files[@]} | $(echo "$bytes / 1000000" | bc -l | xargs printf '%.1f') |" \
       "$(ms "$wc_min"), $(ms "$wc_med") ms | $(ms "$rescan_min"), $(ms "$rescan_med") ms |" \
       "$(ms "$kept_min"), $(ms "$kept_med") ms | $(ratio "$kept_min" "$wc_min")x, $(ratio "$kept_med" "$wc_med")x |" \
       "$(ratio "$rescan_min" "$wc_min")x, $(ratio "$rescan_med" "$wc_med")x |" \
       "$(ms "$grown_min"), $(ms "$grown_med") ms | $(ratio "$grown_min" "$wc_min")x, $(ratio "$grown_med" "$wc_med")x |"
done
