#!/usr/bin/env bash
# The whole program over made-up activity logs, next to `wc -l` on the same
# file in the same run. For each size:
#   - unattended: `verla --batch` on a board an interactive run set up, as a
#     process from start to exit like `wc -l` (every stage but the form), on
#     all the processors, on two and on one (taskset: the scan uses as many
#     threads as the processors it may run on), with --rescan: the whole
#     log read from its first byte, as on the first night (a night that
#     reads on from the checkpoint is bench/checkpoint_bench.sh's);
#   - interactive: verla in an 80 x 25 tmux pane on a board directory whose
#     default log path finds the log, Enter pressed at each of the form's
#     questions once the form is up; the wall time from the answers to the
#     program's exit (form saved, log scanned, bulletins written, screen
#     cleared). The keys' way through tmux is part of it; the scan
#     checkpoint is removed before each, so each reads the whole log;
#   - `wc -l` on the same file as a process, and each run's ratio to it;
#   - the program's peak resident memory (/usr/bin/time %M), the most of all
#     its runs on that log.
# Each time is the best of three (of RUNS for the batch runs and `wc -l`:
# RUNS=40 steadies the few milliseconds of an empty log). The logs come from
# bench/make_activity_log (the same bytes every time) and are kept in
# build-release/bench-logs/ for the next run.
#
# Usage: [RUNS=N] bench/whole_run.sh [size in MB ...]     (default: 30 300 1000)
# A size of 0 (an empty log) shows the fixed cost of a run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
sizes=("$@")
[ "${#sizes[@]}" -eq 0 ] && sizes=(30 300 1000)

for tool in tmux /usr/bin/time wc taskset; do
  command -v "$tool" >/dev/null || { echo "whole_run.sh needs $tool" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target verla make_activity_log >/dev/null
verla="$build/verla"
logs="$build/bench-logs"
mkdir -p "$logs"
cpus=$(nproc)

now_ns() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Keeps the highest peak memory of the runs on the current log.
note_rss() {
  local rss
  rss=$(tail -n 1 "$1")
  if [ "$rss" -gt "$(cat "$work/rss-max")" ]; then echo "$rss" >"$work/rss-max"; fi
}

# The best wall time of RUNS runs of a command, in nanoseconds.
runs=${RUNS:-3}
best_of_runs() {
  local best=0 t0 t1
  for _ in $(seq 1 "$runs"); do
    t0=$(now_ns)
    /usr/bin/time -f %M -o "$work/rss-one" "$@" >/dev/null 2>&1
    t1=$(now_ns)
    note_rss "$work/rss-one"
    if [ "$best" -eq 0 ] || [ $((t1 - t0)) -lt "$best" ]; then best=$((t1 - t0)); fi
  done
  echo "$best"
}

# One interactive run on the board, driven through tmux: the wall time in
# nanoseconds from the answers to the exit.
interactive_run() {
  local board=$1 code t0
  cat >"$work/run.sh" <<EOF
cd '$board' || exit 1
/usr/bin/time -f %M -o '$work/rss' '$verla'
code=\$?
date +%s%N >'$work/end'
echo \$code >'$work/exit.tmp' && mv '$work/exit.tmp' '$work/exit'
exec sleep 100000
EOF
  rm -f "$work/exit" "$work/end" "$work/rss" "$board/.verla.scan"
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
  code=$(cat "$work/exit")
  tmux -S "$socket" kill-server 2>/dev/null || true
  if [ "$code" != 0 ] || [ ! -s "$board/WC30/BULL1.BBS" ]; then
    echo "verla ended with exit code $code; no bulletin" >&2
    return 1
  fi
  note_rss "$work/rss"
  echo $(($(cat "$work/end") - t0))
}

printf '%7s %10s %8s  %-16s %-16s %-16s %-16s %8s\n' "log" "lines" "wc -l s" "batch, ${cpus} cpus" \
  "batch, 2 cpus" "batch, 1 cpu" "interactive" "peak KB"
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
  echo 0 >"$work/rss-max"

  # Every run reads the log from the page cache.
  cat "$log" >/dev/null
  lines=$(wc -l <"$log")
  wc_ns=$(best_of_runs wc -l "$log")

  interactive_ns=0
  for _ in 1 2 3; do
    run_ns=$(interactive_run "$board")
    if [ "$interactive_ns" -eq 0 ] || [ "$run_ns" -lt "$interactive_ns" ]; then interactive_ns=$run_ns; fi
  done

  # The unattended runs work on the board the interactive run left.
  if ! "$verla" --batch -C "$board" >"$work/batch.out" 2>&1; then
    cat "$work/batch.out" >&2
    exit 1
  fi
  all_ns=$(best_of_runs "$verla" --batch --rescan -C "$board")
  two_ns=$(best_of_runs taskset -c 0,1 "$verla" --batch --rescan -C "$board")
  one_ns=$(best_of_runs taskset -c 0 "$verla" --batch --rescan -C "$board")

  cell() { printf '%s s (%sx)' "$(seconds "$1")" "$(ratio "$1" "$wc_ns")"; }
  printf '%5sMB %10s %8s  %-16s %-16s %-16s %-16s %8s\n' "$mb" "$lines" "$(seconds "$wc_ns")" \
    "$(cell "$all_ns")" "$(cell "$two_ns")" "$(cell "$one_ns")" "$(cell "$interactive_ns")" \
    "$(cat "$work/rss-max")"
done
