#!/usr/bin/env bash
# Tries the setup form in real terminal emulators, as a sysop would meet it:
# each emulator in each colour mode and locale, with the form as it opens, F1
# on the backup-day field, Alt-1 (the second way to the help window) and F2.
# For every emulator and mode it writes the screenshots, one contact sheet of
# four of them, and a line of measured contrast to OUTDIR/contrast.txt.
#
#   terminal_trials.sh [--verla PATH] OUTDIR [TERMINAL...]
#
# TERMINAL defaults to all six that scripts/terminal_pictures.sh knows; each
# runs on a virtual X screen of its own, all at once.
#
# Modes (the program's TERM without COLORTERM unless the mode says otherwise):
#   256     TERM=xterm-256color
#   16      TERM=xterm-256color, VERLA_COLORS=16
#   xterm   TERM=xterm (eight colours in its terminfo entry)
#   8       TERM=linux
#   native  the emulator's own TERM and COLORTERM
#   langC   TERM=xterm-256color, LANG=C
#   latin1  TERM=xterm-256color, LANG=en_US.ISO-8859-1 (xterm, urxvt and
#           xfce4-terminal then run in Latin-1 too; the others stay UTF-8)
#   screen  inside GNU screen started in the emulator (its TERM, and the
#           emulator's COLORTERM, which screen passes on)
#   tmux    inside tmux started in the emulator, likewise
#
# contrast.txt gives, for the labels of the form, the text of the help window
# and the text of the first field, the two colours most often seen in that
# area of the screenshot (background and text, in either order) and their
# contrast ratio as WCAG reckons it (1 is none, 21 black on white). The help
# text is read from the F1 screenshot: xfce4-terminal keeps F1 for a dialog of
# its own, so its figure there is that dialog's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

verla=""
if [ "${1:-}" = --verla ]; then
  verla=$2
  shift 2
fi
if [ $# -lt 1 ]; then
  echo "usage: terminal_trials.sh [--verla PATH] OUTDIR [TERMINAL...]" >&2
  exit 64
fi
outdir=$(mkdir -p "$1" && cd "$1" && pwd)
shift
terminals=("$@")
[ ${#terminals[@]} -eq 0 ] && terminals=(xterm urxvt sakura xfce4-terminal kitty alacritty)

if [ -z "$verla" ]; then
  build="$root/build/pictures"
  mkdir -p "$build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
           -DVERLA_BUILD_TESTS=OFF -DVERLA_BUILD_BENCH=OFF &&
         cmake --build "$build" --target verla -j"$(nproc)"; } >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
  fi
  verla="$build/verla"
fi

# Six Enters reach the backup-day field (the RIP path is skipped).
day="Return Return Return Return Return Return"
modes=(
  "256|xterm-256color|C.UTF-8||"
  "16|xterm-256color|C.UTF-8|VERLA_COLORS=16|"
  "xterm|xterm|C.UTF-8||"
  "8|linux|C.UTF-8||"
  "native|native|C.UTF-8||"
  "langC|xterm-256color|C||"
  "latin1|xterm-256color|en_US.ISO-8859-1||"
  "screen|native|C.UTF-8||screen"
  "tmux|native|C.UTF-8||tmux"
)

try_terminal() {  # terminal
  local t=$1 mode label term lang env inside options
  mkdir -p "$outdir/$t"
  for mode in "${modes[@]}"; do
    IFS='|' read -r label term lang env inside <<<"$mode"
    options=(--verla "$verla" --terminal "$t" --term "$term" --lang "$lang")
    [ -n "$env" ] && options+=(--env "$env")
    [ -n "$inside" ] && options+=(--inside "$inside")
    if ! "$root/scripts/terminal_pictures.sh" "${options[@]}" "$outdir/$t" \
           "$label-form" "$label-f1:$day F1" "$label-closed:Escape" \
           "$label-alt1:alt+1" "$label-alt1-closed:Escape" \
           "$label-f2:F2" "$label-f2-closed:Escape" >"$outdir/$t/$label.log" 2>&1; then
      echo "$t $label: failed, see $outdir/$t/$label.log" >&2
      continue
    fi
    montage "$outdir/$t/$label-form.png" "$outdir/$t/$label-f1.png" \
      "$outdir/$t/$label-alt1.png" "$outdir/$t/$label-f2.png" \
      -tile 2x2 -geometry +4+4 -background red "$outdir/$t-$label-sheet.png"
  done
}

# The two commonest colours of a block of cells (columns c1..c2, rows r1..r2
# of the 80 x 25 screen) and their contrast ratio.
contrast() {  # picture c1 r1 c2 r2
  local w h cw ch
  read -r w h < <(identify -format '%w %h' "$1")
  # A quarter of a cell in from each side, so the window's own border and the
  # cells around the block stay out of it.
  cw=$((w / 80 / 4))
  ch=$((h / 25 / 4))
  convert "$1" -crop "$(( ($4 - $2 + 1) * w / 80 - 2 * cw ))x$(( ($5 - $3 + 1) * h / 25 - 2 * ch ))+$(( ($2 - 1) * w / 80 + cw ))+$(( ($3 - 1) * h / 25 + ch ))" \
    +repage -format %c histogram:info:- | sort -rn | head -2 |
    sed -E 's/.*#([0-9A-Fa-f]{6}).*/\1/' | awk '
      function channel(hex,   v) {
        hex = tolower(hex)
        v = (index(digits, substr(hex, 1, 1)) - 1) * 16 + index(digits, substr(hex, 2, 1)) - 1
        v /= 255
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4
      }
      function luminance(c) {
        return 0.2126 * channel(substr(c, 1, 2)) + 0.7152 * channel(substr(c, 3, 2)) + \
               0.0722 * channel(substr(c, 5, 2))
      }
      BEGIN { digits = "0123456789abcdef" }
      { colour[NR] = $1 }
      END {
        if (NR < 2) { printf "#%s only", colour[1]; exit }
        a = luminance(colour[1]) + 0.05; b = luminance(colour[2]) + 0.05
        printf "#%s #%s %5.2f:1", colour[1], colour[2], (a > b ? a / b : b / a)
      }'
}

for t in "${terminals[@]}"; do
  try_terminal "$t" &
done
wait

{
  printf '%-15s %-7s %-30s %-30s %s\n' terminal mode labels "help text" "first field"
  for t in "${terminals[@]}"; do
    for mode in "${modes[@]}"; do
      label=${mode%%|*}
      [ -f "$outdir/$t/$label-f1.png" ] || continue
      printf '%-15s %-7s %-30s %-30s %s\n' "$t" "$label" \
        "$(contrast "$outdir/$t/$label-form.png" 4 5 27 14)" \
        "$(contrast "$outdir/$t/$label-f1.png" 17 8 60 10)" \
        "$(contrast "$outdir/$t/$label-form.png" 33 5 41 5)"
    done
  done
} >"$outdir/contrast.txt"
cat "$outdir/contrast.txt"
