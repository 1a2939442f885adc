#!/usr/bin/env bash
# The whole program over made-up activity logs of 10 MB, 100 MB and 1 GB,
# driven as a sysop drives it: verla runs in an 80 x 25 tmux pane on a board
# directory whose default log path finds the log, and Enter is pressed at
# each of the form's questions once the form is up. For each size it prints
#   - the wall time from the answers to the program's exit (form saved,
#     log scanned, bulletin written, screen cleared),
#   - the wall time of `wc -l` on the same file in the same run, and the
#     ratio of the two,
#   - the program's peak resident memory (/usr/bin/time %M).
# The logs come from bench/make_activity_log (the same bytes every time) and
# are kept in build-release/bench-logs/ for the next run.
#
# Usage: bench/whole_run.sh [size in MB ...]     (default: 10 100 1000)
# A size of 0 (an empty log) shows the fixed cost of the form and the driving.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
sizes=("$@")
[ "${#sizes[@]}" -eq 0 ] && sizes=(10 100 1000)

for tool in tmux /usr/bin/time wc; do
  command -v "$tool" >/dev/null || { echo "whole_run.sh needs $tool" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target verla make_activity_log >/dev/null
verla="$build/verla"
logs="$build/bench-logs"
mkdir -p "$logs"

now_ns() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

printf '%8s  %12s  %10s  %10s  %8s  %12s\n' "log" "lines" "verla s" "wc -l s" "ratio" "peak RSS KB"
for mb in "${sizes[@]}"; do
  bytes=$((mb * 1000 * 1000))
  log="$logs/ACTIVITY-${mb}MB.001"
  if [ ! -s "$log" ] || [ "$log" -ot "$build/bench/make_activity_log" ]; then
    "$build/bench/make_activity_log" "$bytes" "$log" >/dev/null
  fi

  # The board: drive C: is the board directory itself, so the default path
  # C:\WC30\ACTIVITY.001 names the log.
  board="$work/board-$mb"
  mkdir -p "$board/WC30"
  ln -s . "$board/C:"
  ln -s "$log" "$board/WC30/ACTIVITY.001"

  # Both programs read the log from the page cache.
  cat "$log" >/dev/null
  t0=$(now_ns)
  lines=$(wc -l <"$log")
  t1=$(now_ns)
  wc_ns=$((t1 - t0))

  cat >"$work/run.sh" <<EOF
cd '$board' || exit 1
/usr/bin/time -f %M -o '$work/rss' '$verla'
code=\$?
date +%s%N >'$work/end'
echo \$code >'$work/exit.tmp' && mv '$work/exit.tmp' '$work/exit'
exec sleep 100000
EOF
  rm -f "$work/exit" "$work/end" "$work/rss"
  printf 'set -g status off\nset -g default-size 80x25\n' >"$work/tmux.conf"
  TERM=xterm-256color tmux -S "$socket" -f "$work/tmux.conf" new-session -d -s bench -x 80 -y 25 \
    "TERM=xterm-256color sh '$work/run.sh'"

  # Wait for the form, then answer every question with Enter.
  for _ in $(seq 1 500); do
    tmux -S "$socket" capture-pane -p -t bench | grep -q "Your First Name" && break
    sleep 0.01
  done
  t0=$(now_ns)
  tmux -S "$socket" send-keys -t bench Enter Enter Enter Enter Enter Enter Enter Enter
  until [ -e "$work/exit" ]; do sleep 0.01; done
  run_ns=$(($(cat "$work/end") - t0))
  code=$(cat "$work/exit")
  tmux -S "$socket" kill-server 2>/dev/null || true

  if [ "$code" != 0 ] || [ ! -s "$board/WC30/BULL1.BBS" ]; then
    echo "verla ended with exit code $code on the ${mb} MB log; no bulletin" >&2
    exit 1
  fi
  printf '%6sMB  %12s  %10s  %10s  %8s  %12s\n' "$mb" "$lines" "$(seconds "$run_ns")" "$(seconds "$wc_ns")" \
    "$(awk -v a="$run_ns" -v b="$wc_ns" 'BEGIN { printf "%.1f", a / b }')" "$(cat "$work/rss")"
done
