#!/usr/bin/env bash
# The scan benchmark (scan_bench) of two builds taken in turn on the same
# log, RUNS times each (default 5), and for each of its rows the min and the
# median over the runs of the ratio to the memchr split of the same run and
# of the time against `wc -l` of the same run. Run it under taskset to keep
# it on one processor (one thread) or two.
#
# Usage: [RUNS=N] bench/scan_turns.sh BEFORE AFTER [scan_bench options]
#   BEFORE, AFTER: two scan_bench binaries (say, one built from the commit
#   before a change, one from the tree); the options go to both, e.g.
#   --log FILE (an existing log, as make_activity_log writes) or --mb SIZE.
# Exits non-zero when a run of either fails (its counts differ from the
# reference's).
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE AFTER [scan_bench options]" >&2
  exit 2
fi
before=$1 after=$2
shift 2
runs=${RUNS:-5}
out=$(mktemp -d "${TMPDIR:-/tmp}/verla-scan-turns-XXXXXX")
trap 'rm -rf "$out"' EXIT
for ((r = 1; r <= runs; r++)); do
  for which in before after; do
    bin=$before
    [ "$which" = after ] && bin=$after
    if ! "$bin" "$@" >"$out/run"; then
      cat "$out/run"
      echo "$which: a scan's counts differ from the reference's" >&2
      exit 1
    fi
    # A row: its name, then seconds, MB/s, / memchr and x wc -l.
    awk -v w="$which" '/^(memchr|wc|scan|reference)/ {
      name = $1; for (i = 2; i <= NF - 4; i++) name = name " " $i
      if (seen[name]++) name = name " (again)"  # --threads 2 prints that row twice
      print w "\t" name "\t" $(NF - 1) "\t" $NF }' "$out/run" >>"$out/rows"
  done
done
uptime | sed 's/.*load average/load average/'
echo "| pass | build | / memchr, min | median | x wc -l, min | median |"
echo "|---|---|---|---|---|---|"
# The rows in the order scan_bench prints them, each build in turn.
cut -f2 "$out/rows" | awk '!seen[$0]++' | while IFS= read -r name; do
  for which in before after; do
    awk -F'\t' -v w="$which" -v name="$name" '
      function sort(a, n, i, j, t) {
        for (i = 2; i <= n; i++)
          for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      }
      $1 == w && $2 == name { n++; memchr[n] = $3 + 0; wc[n] = $4 + 0 }
      END {
        if (n == 0) exit
        sort(memchr, n); sort(wc, n)
        mid = int((n + 1) / 2)
        printf "| %s | %s | %.3f | %.3f | %.2f | %.2f |\n", name, w, memchr[1], memchr[mid], wc[1], wc[mid]
      }' "$out/rows"
  done
done
