#!/usr/bin/env bash
# Builds verla and starts it on a scratch copy of the demo board, so the
# checkout stays clean: answers, VERLA.SYS and bulletins land in
# build/demo-board/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target verla -j"$(nproc)"
board="$root/build/demo-board"
rm -rf "$board"
cp -a "$root/demo" "$board"
cd "$board"
echo "Demo board: $board"
exec "$root/build/verla"
