#!/usr/bin/env bash
# Regenerates the pictures of the README and doc/PICTURES.md in doc/pictures/ from the program's own
# output: tools/screen_shots draws the setup screen, the help window of the
# backup-day field and a bulletin's four pages with the program's code, and
# Debian's ansilove renders each to PNG (80 columns, the PC's 8x16 font).
# Then scripts/terminal_pictures.sh runs the program itself in xterm on a
# virtual X screen (Xvfb), as over an SSH link: TERM=xterm-256color and no
# COLORTERM, so 256-colour mode, and screenshots the form as it opens and the
# help window of the backup-day field (six Enters, then F1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v ansilove >/dev/null; then
  echo "Installing: ansilove"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq ansilove
fi

build="$root/build/pictures"
log="$build/build.log"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
         -DVERLA_BUILD_TESTS=OFF -DVERLA_BUILD_BENCH=OFF &&
       cmake --build "$build" --target screen_shots -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/tools/screen_shots" "$scratch"

pictures="$root/doc/pictures"
mkdir -p "$pictures"
render() {  # input, picture name
  ansilove -q -t ans -c 80 -o "$pictures/$2.png" "$1"
  echo "doc/pictures/$2.png"
}
render "$scratch/setup-screen.ans" setup-screen
render "$scratch/help-window.ans" help-window
for page in 1 2 3 4; do
  render "$scratch/bulletin-page-$page.txt" "bulletin-page-$page"
done

# The real terminal: the same build folder, the program built there.
cmake --build "$build" --target verla -j"$(nproc)" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
"$root/scripts/terminal_pictures.sh" --verla "$build/verla" --terminal xterm --term xterm-256color \
  "$pictures" xterm-setup-screen \
  "xterm-help-window:Return Return Return Return Return Return F1" | sed "s|^$root/||"
