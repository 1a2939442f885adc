#!/usr/bin/env bash
# What a run costs before it has anything to count: `verla --batch` on a
# board whose log is empty, next to `wc -l` on the same empty log, both as
# processes from start to exit, taken in turn RUNS times (default 41) and
# read from bash's own clock (no process started to read it). The board
# lies on tmpfs (/dev/shm) and, for the cost of flushing the bulletin to a
# disk, in the build folder on the disk it is on. The table gives the min
# and the median of each, the ratios against `wc -l`'s, and the load before
# the first run.
#
# Usage: [RUNS=N] [VERLA=binary] bench/start_bench.sh   (VERLA: another build
#        of the program to time instead of build-release's, e.g. an older one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
runs=${RUNS:-41}
. "$root/bench/bench_common.sh"
if [ -z "${VERLA:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build "$build" --target verla -j6 >/dev/null
fi
verla=${VERLA:-$build/verla}

make_board() {  # an empty log, the default answers' paths
  mkdir -p "$1/WC30"
  ln -s . "$1/C:"
  : >"$1/WC30/ACTIVITY.001"
  write_settings "$1/VERLA.SYS"
  "$verla" --batch -C "$1" >/dev/null
}
tmpfs_board=$(mktemp -d /dev/shm/verla-start.XXXXXX)
disk_board=$(mktemp -d "$build/start-bench.XXXXXX")
trap 'rm -rf "$tmpfs_board" "$disk_board"' EXIT
make_board "$tmpfs_board"
make_board "$disk_board"

load=$(cut -d' ' -f1-3 /proc/loadavg)
wc_times=() tmpfs_times=() disk_times=() disk_wc_times=()
for _ in $(seq "$runs"); do
  wc_times+=("$(micros wc -l "$tmpfs_board/WC30/ACTIVITY.001")")
  tmpfs_times+=("$(micros "$verla" --batch -C "$tmpfs_board")")
  disk_wc_times+=("$(micros wc -l "$disk_board/WC30/ACTIVITY.001")")
  disk_times+=("$(micros "$verla" --batch -C "$disk_board")")
done

ms() { echo "$1 / 1000" | bc -l | xargs printf '%.2f ms'; }
row() {  # name, wc -l's times' min and median, then the times
  local min med
  read -r min med <<<"$(stats "${@:4}")"
  echo "| $1 | $(ms "$min") | $(ms "$med") | $(echo "$min / $2" | bc -l | xargs printf '%.2f')x |" \
       "$(echo "$med / $3" | bc -l | xargs printf '%.2f')x |"
}
read -r wc_min wc_med <<<"$(stats "${wc_times[@]}")"
read -r dwc_min dwc_med <<<"$(stats "${disk_wc_times[@]}")"
echo "An empty log; $runs runs of each, in turn; load $load; disk: $(df --output=source "$disk_board" | tail -1)"
echo "| run | min | median | min against wc -l | median against wc -l |"
echo "|---|---|---|---|---|"
row "\`wc -l\`, tmpfs" "$wc_min" "$wc_med" "${wc_times[@]}"
row "batch, tmpfs" "$wc_min" "$wc_med" "${tmpfs_times[@]}"
row "\`wc -l\`, disk" "$dwc_min" "$dwc_med" "${disk_wc_times[@]}"
row "batch, disk (the bulletin flushed to it)" "$dwc_min" "$dwc_med" "${disk_times[@]}"
