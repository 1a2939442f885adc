# shellcheck shell=bash
# What the benchmark scripts share, sourced by them (not run on its own):
# a process timed by bash's own clock (no process started to read it), the
# min and the median of such times, and the settings of the default
# answers' board.
export LC_ALL=C  # a point, not a comma, in $EPOCHREALTIME

micros() {  # wall time of running "$@", in microseconds
  local start=${EPOCHREALTIME/./} end
  "$@" >/dev/null
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

stats() {  # min and median of the numbers given
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%d %d", v[1], v[int((NR + 1) / 2)] }'
}

write_settings() {  # VERLA.SYS at $1: the default answers' log and bulletin under C:\WC30
  python3 - "$1" <<'PY'
import sys
b = bytearray(2706)
def put(at, data): b[at:at + len(data)] = data
put(0, b"\x0fFirst Name"); put(16, b"\x0fLast Name"); put(32, bytes([0, 0, 0, 1, 7, 1, 1]))
put(39, b"\x1eC:\\WC30\\ACTIVITY.001"); put(101, b"\x1eC:\\WC30\\BULL1.BBS")
open(sys.argv[1], "wb").write(b)
PY
}
