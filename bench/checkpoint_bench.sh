#!/usr/bin/env bash
# The nightly run on a large log that has grown by a little since the last
# night, next to `wc -l` over the whole log in the same run, on one
# processor (taskset -c 0). Each round, in turn:
#   - `wc -l` over the whole grown log;
#   - `verla --batch` on the board, the log read on from the checkpoint the
#     night before kept (the log cut back to its size of that night, the new
#     bytes appended again and that night's checkpoint file put back first);
#   - every third round, `verla --batch --rescan`: the same night read from
#     the first byte.
# Every run reads the log from the page cache. The table gives the min and
# the median of the rounds, the ratios against `wc -l`'s min and median,
# and the load before the first round.
#
# Usage: [RUNS=N] bench/checkpoint_bench.sh [log MB] [appended MB]   (default: 4000 1; RUNS 9)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
runs=${RUNS:-9}
mb=${1:-4000}
added_mb=${2:-1}
. "$root/bench/bench_common.sh"
command -v taskset >/dev/null || { echo "checkpoint_bench.sh needs taskset" >&2; exit 1; }
cmake --preset release >/dev/null
cmake --build "$build" --target verla make_activity_log -j6 >/dev/null

logs="$build/bench-logs"
mkdir -p "$logs"
base="$logs/ACTIVITY-${mb}MB.001"
added="$logs/ADDED-${added_mb}MB.001"
[ -s "$base" ] && [ "$base" -nt "$build/bench/make_activity_log" ] ||
  "$build/bench/make_activity_log" $((mb * 1000 * 1000)) "$base" >/dev/null
[ -s "$added" ] && [ "$added" -nt "$build/bench/make_activity_log" ] ||
  "$build/bench/make_activity_log" $((added_mb * 1000 * 1000)) "$added" >/dev/null

board=$(mktemp -d "$build/checkpoint-bench.XXXXXX")
trap 'rm -rf "$board"' EXIT
mkdir -p "$board/WC30"
ln -s . "$board/C:"
write_settings "$board/VERLA.SYS"
log="$board/WC30/ACTIVITY.001"
cp "$base" "$log"
base_bytes=$(stat -c %s "$log")
verla="$build/verla"
# The night before: its checkpoint, kept aside.
taskset -c 0 "$verla" --batch -C "$board" >/dev/null
cp -p "$board/.verla.scan" "$board/night-before.scan"

next_night() {  # the log as the night before left it, then the new lines
  truncate -s "$base_bytes" "$log"
  cat "$added" >>"$log"
  cp -p "$board/night-before.scan" "$board/.verla.scan"
}

next_night
cat "$log" >/dev/null
load=$(cut -d' ' -f1-3 /proc/loadavg)
wc_times=() resumed_times=() rescan_times=()
for round in $(seq "$runs"); do
  wc_times+=("$(micros taskset -c 0 wc -l "$log")")
  next_night
  resumed_times+=("$(micros taskset -c 0 "$verla" --batch -C "$board")")
  if [ $((round % 3)) = 1 ]; then
    next_night
    rescan_times+=("$(micros taskset -c 0 "$verla" --batch --rescan -C "$board")")
  fi
done
# The counts of the night read on are those of the night read afresh.
next_night
taskset -c 0 "$verla" --batch -C "$board" >/dev/null
cp "$board/WC30/BULL1.BBS" "$board/resumed.BBS"
taskset -c 0 "$verla" --batch --rescan -C "$board" >/dev/null
cmp -s "$board/WC30/BULL1.BBS" "$board/resumed.BBS" || { echo "the bulletins differ" >&2; exit 1; }

read -r wc_min wc_med <<<"$(stats "${wc_times[@]}")"
ms() { echo "$1 / 1000" | bc -l | xargs printf '%.1f ms'; }
row() {
  local min med
  read -r min med <<<"$(stats "${@:2}")"
  echo "| $1 | $(ms "$min") | $(ms "$med") | $(echo "$min / $wc_min" | bc -l | xargs printf '%.3f')x |" \
       "$(echo "$med / $wc_med" | bc -l | xargs printf '%.3f')x |"
}
echo "One processor; a log of $mb MB with $added_mb MB appended; $runs rounds; load $load"
echo "| run | min | median | min against wc -l | median against wc -l |"
echo "|---|---|---|---|---|"
row "\`wc -l\`, the whole log" "${wc_times[@]}"
row "batch, read on from the checkpoint" "${resumed_times[@]}"
row "batch --rescan, from the first byte" "${rescan_times[@]}"
